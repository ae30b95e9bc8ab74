/*
 * Checks the demo planner: the default list of recording plans, how consecutive recordings of one
 * clip chain in time, how text options and byte sizes are parsed, and the calendar arithmetic of
 * RecordingPlan::AddSeconds. The default Plan({}) is expected to hold at least twelve plans
 * covering four picture kinds, with exactly one power-loss recording (the last), one hard-braking
 * recording and exactly one locked group. Each test builds its own plans, so the tests can run in
 * any order.
 */
#include "sim/DemoPlanner.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zr::sim {
namespace {

TEST(DemoPlannerTest, BuiltInDemoHasEveryKindALockedClipAndOneDamagedRecording) {
    const auto plans = DemoPlanner::Plan({});
    ASSERT_GE(plans.size(), 12u);
    std::set<PictureKind> kinds;
    // Each group collects its distinct lock flag values; more than one value means the group is
    // locked only in part.
    std::map<uint8_t, std::set<uint8_t>> lockByGroup;
    int damaged = 0, braking = 0;
    for (const auto& p : plans) {
        kinds.insert(p.kind);
        lockByGroup[p.groupKey].insert(p.lockFlags);
        damaged += p.powerLoss;
        braking += p.hardBraking;
        EXPECT_EQ(p.audioRate, 16160u);
        if (p.kind == PictureKind::HalfHeightPal) {
            EXPECT_EQ(p.height, 288u);
            EXPECT_EQ(p.fps, 25u);
        }
    }
    EXPECT_EQ(kinds.size(), 4u);
    EXPECT_EQ(damaged, 1);
    EXPECT_TRUE(plans.back().powerLoss);
    EXPECT_EQ(braking, 1);
    int lockedGroups = 0;
    for (const auto& [group, flags] : lockByGroup) {
        EXPECT_EQ(flags.size(), 1u) << "group " << int(group) << " is locked only in part";
        // Holding a single value, the group counts as locked when that value is nonzero.
        lockedGroups += *flags.begin() != 0;
    }
    EXPECT_EQ(lockedGroups, 1);
}

TEST(DemoPlannerTest, RecordingsOfAClipFollowEachOtherWithoutGap) {
    const auto plans = DemoPlanner::Plan({});
    for (size_t i = 1; i < plans.size(); ++i) {
        // A recording ends at its start plus its seconds; within a group the next one must start
        // exactly there, with driveSecond carried on, while a new group starts later and resets
        // driveSecond to zero.
        const auto end = RecordingPlan::AddSeconds(plans[i - 1].startTime, plans[i - 1].seconds);
        if (plans[i].groupKey == plans[i - 1].groupKey) {
            EXPECT_EQ(plans[i].startTime, end) << i;
            EXPECT_EQ(plans[i].driveSecond, plans[i - 1].driveSecond + plans[i - 1].seconds);
        } else {
            EXPECT_GT(plans[i].startTime, end) << i;  // clips are separate drives
            EXPECT_EQ(plans[i].driveSecond, 0u);
        }
    }
}

TEST(DemoPlannerTest, OptionsShapeTheDemo) {
    DemoOptions options;
    std::string error;
    ASSERT_TRUE(DemoPlanner::ApplyOption("recordings", "5", options, error));
    ASSERT_TRUE(DemoPlanner::ApplyOption("seconds", "4", options, error));
    ASSERT_TRUE(DemoPlanner::ApplyOption("audio-rate", "8080", options, error));
    const auto plans = DemoPlanner::Plan(options);
    ASSERT_EQ(plans.size(), 5u);
    for (const auto& p : plans) {
        EXPECT_EQ(p.seconds, 4u);
        EXPECT_EQ(p.audioRate, 8080u);
        EXPECT_EQ(p.AudioChunkBytes(), 4096u);
    }
    // Zero, 257, a negative count, non-digits and empty text must all be refused.
    for (const char* bad : {"0", "257", "-1", "x", ""})
        EXPECT_FALSE(DemoPlanner::ApplyOption("recordings", bad, options, error)) << bad;
    // 8000 is refused although 8080 is taken, and an unknown option name fails.
    EXPECT_FALSE(DemoPlanner::ApplyOption("audio-rate", "8000", options, error));
    EXPECT_FALSE(DemoPlanner::ApplyOption("speed", "1", options, error));
}

TEST(DemoPlannerTest, ByteSizes) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t bytes;
    };
    // k, M and G are binary multiples (512k is 512 × 1024), and bare digits are bytes. A missing
    // number, T, fractions and 99999999999G (about 1.07e20, past the 64-bit limit) fail.
    const Case cases[] = {{"8G", true, 8ull << 30},
                          {"4096M", true, 4ull << 30},
                          {"512k", true, 512ull << 10},
                          {"3221225472", true, 3ull << 30},
                          {"G", false, 0},
                          {"8T", false, 0},
                          {"1.5G", false, 0},
                          {"99999999999G", false, 0}};
    for (const auto& c : cases) {
        uint64_t bytes = 0;
        EXPECT_EQ(DemoPlanner::ParseByteSize(c.text, bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

// Fields are two-digit year, month, day, hour, minute, second: 24-02-28 23:59:50 plus 20 s carries
// into 29 February, and 3600 s from 23-12-31 23:00 carries into the next year.
TEST(RecordingPlanTest, AddSecondsCarriesThroughTheCalendar) {
    EXPECT_EQ(RecordingPlan::AddSeconds({24, 2, 28, 23, 59, 50}, 20),
              (std::array<uint8_t, 6>{24, 2, 29, 0, 0, 10}));  // 2024 is a leap year
    EXPECT_EQ(RecordingPlan::AddSeconds({23, 12, 31, 23, 0, 0}, 3600),
              (std::array<uint8_t, 6>{24, 1, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace zr::sim
