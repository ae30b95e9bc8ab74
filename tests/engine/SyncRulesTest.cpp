// The playback loop's synchronisation figures.
#include <gtest/gtest.h>

#include <vector>

#include "engine/SkipRate.h"
#include "engine/SpeedTable.h"
#include "engine/SyncRules.h"

namespace zr {
namespace {

TEST(SyncRules, AudioLatencyMovesTheClockAndDriftOver300MsResyncs) {
    const struct {
        int64_t latency;
        int64_t drift;
        int64_t shift;
        bool resync;
    } cases[] = {
        {250, 20, 230, false},                        // the clock origin moves by 230 ms
        {400, 50, 350, true},                         // a seek to the last taken frame
        {300, 0, 300, false},                         // the limit itself is kept
        {301, 0, 301, true},   {0, 301, -301, true},  // audio ahead of the clock
        {40, 40, 0, false},
    };
    for (const auto& c : cases) {
        const sync::AudioStep step = sync::AudioChunkStep(c.latency, c.drift);
        EXPECT_EQ(step.originShiftMs, c.shift) << c.latency << "/" << c.drift;
        EXPECT_EQ(step.resync, c.resync) << c.latency << "/" << c.drift;
    }
}

TEST(SyncRules, LateFramesAreDroppedUpToTheSpeedsLimit) {
    constexpr int64_t kFrame30 = 33333000;  // ns per frame at 30 fps
    const struct {
        int s;
        int64_t lateMs;
        int drops;
    } cases[] = {
        {4, 100, 2},   // 3 frames behind, limited to 2 at normal speed
        {4, 40, 1},    // one frame behind
        {4, 20, 0},    // less than a frame
        {8, 100, 6},   // 15 scaled frames behind, limited to 6 at five times speed
        {8, 20, 3},    // 20 / (33.3 x 0.2) = 3
        {5, 1000, 3},  // twice speed: limit 1 + 2
        {0, 1000, 1},  // a fifth of normal speed: limit 1
        {3, 1000, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sync::LateFrameDrops(c.lateMs * 1000000, kFrame30, speed::Factor(c.s)), c.drops)
            << "speed " << c.s << ", " << c.lateMs << " ms late";
    }
    const int limits[speed::kCount] = {1, 1, 1, 1, 2, 3, 4, 5, 6};
    for (int s = 0; s < speed::kCount; ++s)
        EXPECT_EQ(sync::DropLimit(speed::Factor(s)), limits[s]) << "speed " << s;
}

TEST(SyncRules, AStallFollowedByALargeDelayAsksForAResync) {
    const struct {
        bool stalled;
        int32_t frame;
        int behind;
        int fps;
        int s;
        bool resync;
    } cases[] = {
        {true, 50, 16, 30, 4, true},    // more than half a second behind
        {true, 50, 15, 30, 4, false},   // exactly half a second
        {false, 50, 40, 30, 4, false},  // late, but the supply did not stall
        {true, 1, 40, 30, 4, false},    // the first frames never resync
        {true, 50, 75, 30, 8, false},   // five times speed: 15 / 0.2 = 75 frames
        {true, 50, 76, 30, 8, true},   {true, 50, 12, 25, 4, false}, {true, 50, 13, 25, 4, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sync::ResyncAfterStall(c.stalled, c.frame, c.behind, c.fps, speed::Factor(c.s)),
                  c.resync)
            << c.frame << " " << c.behind << " at speed " << c.s;
}

TEST(SyncRules, APictureThatWouldComeLateIsSkippedUnlessThePictureStoodStill) {
    constexpr int64_t kMs = 1000000;
    constexpr int64_t kFrame30 = 33333000;
    constexpr int64_t kFrame10 = 100000000;
    const struct {
        int s;
        int64_t frameNs;
        int64_t lateMs;
        int64_t stillMs;
        bool skip;
    } cases[] = {
        {4, kFrame30, 16, 33, false},   // within half a frame period: shown
        {4, kFrame30, 17, 33, true},    // over half a period at 30 fps
        {4, kFrame30, 60, 140, false},  // the picture stood still four periods
        {4, kFrame10, 21, 100, true},   // 10 fps: 20 ms is the limit
        {4, kFrame10, 19, 100, false}, {4, kFrame10, 45, 400, false},  // four periods of 100 ms
        {0, kFrame30, 21, 500, true},  // a fifth of normal speed: still 20 ms
        {8, kFrame30, 4, 50, true},    // five times: the period is 6.7 ms
        {8, kFrame30, 4, 101, false},  // but never more than 100 ms still
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            sync::SkipLateFrame(c.lateMs * kMs, c.stillMs * kMs, c.frameNs, speed::Factor(c.s)),
            c.skip)
            << "speed " << c.s << ", " << c.lateMs << " ms late, still " << c.stillMs;
}

TEST(SyncRules, PicturesAreHandedOverEarlyByTheirRenderTimeUpToTwoFramePeriods) {
    constexpr int64_t kMs = 1000000;
    sync::RenderTime render;
    EXPECT_EQ(render.Median(), 0);
    render.Add(20 * kMs);  // the first one sets it
    EXPECT_EQ(render.Median(), 20 * kMs);
    for (int i = 0; i < 20; ++i) render.Add(i % 5 == 0 ? 90 * kMs : 20 * kMs);
    EXPECT_EQ(render.Median(), 20 * kMs);  // a picture held up now and then moves nothing
    for (int i = 0; i < 8; ++i) render.Add(40 * kMs);
    EXPECT_EQ(render.Median(), 40 * kMs);  // a machine that got slower does
    EXPECT_EQ(sync::RenderLead(20 * kMs, 33333000, 1.0), 20 * kMs);
    EXPECT_EQ(sync::RenderLead(50 * kMs, 33333000, 1.0), 50 * kMs);
    EXPECT_EQ(sync::RenderLead(90 * kMs, 33333000, 1.0), 66666000);
    EXPECT_EQ(sync::RenderLead(20 * kMs, 33333000, 0.2), 13333200);
    EXPECT_EQ(sync::RenderLead(-5, 33333000, 1.0), 0);
}

TEST(SkipRate, ReadsFarTooSlowSkipAfterEveryFrameAndALittleTooSlowEveryFewFrames) {
    const struct {
        double rate;    // frames read per scaled second, every measurement
        double queued;  // seconds queued
        int skipN;
        int skipEvery;
    } cases[] = {
        {30, 10, 0, 0},                   // keeps up
        {12, 10, 3, 0},                   // 30 / 12 + 1
        {20, 10, 0, 3},                   // 30 / (30 - 20)
        {29, 10, 0, 30}, {30, 7, 0, 10},  // a short queue lowers the rate: 30 + 7 - 10 = 27
        {30, 0, 0, 3},                    // empty: 30 - 10 = 20 -> 30 / (30 - 20)
        {2, 10, 4, 0},                    // never below 10 fps: 30 / 10 + 1
        {-5, 0, 4, 0},
    };
    for (const auto& c : cases) {
        SkipRate rate;
        rate.NewFormat(30);
        for (int i = 0; i < SkipRate::kWindow; ++i) rate.Measure(c.rate, c.queued);
        EXPECT_EQ(rate.SkipN(), c.skipN) << c.rate << " fps, " << c.queued << " s queued";
        EXPECT_EQ(rate.SkipEvery(), c.skipEvery) << c.rate << " fps, " << c.queued << " s queued";
    }
}

TEST(SkipRate, TheWindowAveragesTwentyMeasurementsAndANewFormatRefillsIt) {
    SkipRate rate;
    rate.NewFormat(30);
    rate.Measure(10, 10);  // one slow second among nineteen of 30 fps
    EXPECT_DOUBLE_EQ(rate.WindowAverage(), 29.0);
    EXPECT_EQ(rate.SkipEvery(), 30);
    rate.NewFormat(25);
    EXPECT_DOUBLE_EQ(rate.WindowAverage(), 25.0);
    rate.ClearSkips();
    EXPECT_EQ(rate.SkipN(), 0);
    EXPECT_EQ(rate.SkipEvery(), 0);
}

TEST(SkipRate, FastSpeedsSkipOneFrameEveryFewAndOtherwiseTheFixedSkip) {
    SkipRate rate;
    rate.NewFormat(30);
    for (int i = 0; i < SkipRate::kWindow; ++i) rate.Measure(20, 10);
    ASSERT_EQ(rate.SkipEvery(), 3);
    std::vector<int> fast, normal;
    for (int i = 0; i < 7; ++i) fast.push_back(rate.AfterStored(true));
    for (int i = 0; i < 3; ++i) normal.push_back(rate.AfterStored(false));
    EXPECT_EQ(fast, (std::vector<int>{1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(normal, (std::vector<int>{0, 0, 0}));  // no fixed skip at this rate
    for (int i = 0; i < SkipRate::kWindow; ++i) rate.Measure(12, 10);
    EXPECT_EQ(rate.AfterStored(true), 3);
    EXPECT_EQ(rate.AfterStored(false), 3);
}

}  // namespace
}  // namespace zr
