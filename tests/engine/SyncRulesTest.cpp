// The playback loop's synchronisation figures.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zr
