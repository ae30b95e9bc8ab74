#include <gtest/gtest.h>

#include <vector>

#include "container/GSensorEvents.h"

namespace zr::test {
namespace {

// A quiet drive: gravity on Z (one g = 512 units), small noise on X and Y.
std::vector<GSensorValue> QuietDrive(int count) {
    std::vector<GSensorValue> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back({static_cast<int16_t>(i * 3), static_cast<int16_t>(i % 5 - 2),
                           static_cast<int16_t>(i % 3 - 1), 512});
    return samples;
}

TEST(HarshEventFrames, MarksSamplesBeyondTheThresholdAboveRest) {
    struct Case {
        const char* name;
        int16_t dx, dy, dz;  // added to sample 20 of a quiet drive
        double threshold;
        std::vector<int> expected;
    } cases[] = {
        {"braking 0.6 g on X", -307, 0, 0, 0.5, {60}},
        {"braking 0.4 g stays quiet", -205, 0, 0, 0.5, {}},
        {"impact from below on Z", 0, 0, 400, 0.5, {60}},
        {"sideways and forward add up", 200, 200, 0, 0.5, {60}},
        {"each alone below a looser threshold", 200, 200, 0, 0.6, {}},
        {"lower threshold", -205, 0, 0, 0.3, {60}},
        {"threshold zero marks nothing", -500, 0, 0, 0.0, {}},
        {"negative threshold marks nothing", -500, 0, 0, -1.0, {}},
    };
    for (const Case& c : cases) {
        auto samples = QuietDrive(41);
        samples[20].X = static_cast<int16_t>(samples[20].X + c.dx);
        samples[20].Y = static_cast<int16_t>(samples[20].Y + c.dy);
        samples[20].Z = static_cast<int16_t>(samples[20].Z + c.dz);
        EXPECT_EQ(HarshEventFrames(samples, c.threshold), c.expected) << c.name;
    }
}

TEST(HarshEventFrames, RestingLevelIsTheRecordingsOwnNotZero) {
    // A tilted mount: the resting level is far from zero on every axis, and
    // nothing happens on the drive.
    std::vector<GSensorValue> samples(30, GSensorValue{0, 300, -200, 400});
    for (int i = 0; i < 30; ++i) samples[i].Index = static_cast<int16_t>(i);
    EXPECT_TRUE(HarshEventFrames(samples, 0.5).empty());
}

TEST(HarshEventFrames, ALongEventIsMarkedOverItsWholeLengthInOrder) {
    auto samples = QuietDrive(60);
    for (int i = 10; i < 15; ++i) samples[i].X = -700;
    EXPECT_EQ(HarshEventFrames(samples, 0.5), (std::vector<int>{30, 33, 36, 39, 42}));
}

TEST(HarshEventFrames, AFrameSharedBySeveralSamplesIsMarkedOnce) {
    auto samples = QuietDrive(20);
    samples[5].Index = samples[6].Index = 15;
    samples[5].X = samples[6].X = 900;
    EXPECT_EQ(HarshEventFrames(samples, 0.5), std::vector<int>{15});
}

TEST(HarshEventFrames, NoSamplesNoMarks) {
    EXPECT_TRUE(HarshEventFrames({}, 0.5).empty());
    EXPECT_EQ(kDefaultHarshThresholdG, 0.5);
}

TEST(HarshEventRuns, GroupsMarkedSamplesIntoEventsWithTheirPeak) {
    auto samples = QuietDrive(100);  // frames 0, 3, 6, ...
    // A braking over frames 30..42 (0.98 g up to 1.56 g) and an impact at 150.
    for (int i = 10; i <= 14; ++i) samples[i].X = static_cast<int16_t>(-500 - 50 * (i - 10));
    samples[50].Z = 512 + 1024;
    const auto runs = HarshEventRuns(samples, 0.5, 30);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].firstFrame, 30);
    EXPECT_EQ(runs[0].lastFrame, 42);
    EXPECT_NEAR(runs[0].peakG, 700.0 / 512, 0.01);
    EXPECT_EQ(runs[1].firstFrame, 150);
    EXPECT_EQ(runs[1].lastFrame, 150);
    EXPECT_NEAR(runs[1].peakG, 2.0, 0.01);
    // Closer than the merge distance: one event.
    EXPECT_EQ(HarshEventRuns(samples, 0.5, 200).size(), 1u);
    // The same marks as the frame list.
    std::vector<int> frames;
    for (const HarshRun& r : runs)
        for (int f : HarshEventFrames(samples, 0.5))
            if (f >= r.firstFrame && f <= r.lastFrame) frames.push_back(f);
    EXPECT_EQ(frames, HarshEventFrames(samples, 0.5));
}

}  // namespace
}  // namespace zr::test
