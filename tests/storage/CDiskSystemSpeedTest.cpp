/*
 * Checks the card speed test. The plan places a 640 KiB read phase and a write phase of 2000
 * blocks of 64 KiB near the card's end. Speeds are bytes divided by elapsed milliseconds, with
 * zero counted as one. A real run over a formatted image must report progress per block, derive
 * its figures from its own timings and leave every byte as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MaintenanceFixture.h"
#include "storage/CDiskSystem.h"
#include "support/ImageDiff.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::ByteRange;

TEST(CDiskSystemSpeedFigures, PlanAndSpeeds) {
    // For 15523840 sectors the card ends at 7948206080 bytes; the write phase starts 655360 bytes
    // after readStart and ends 131072000 bytes later, at 7945715712, inside the card.
    const SpeedTestPlan plan = CDiskSystem::PlanSpeedTest(15523840);
    EXPECT_EQ(plan.readStart, 7813988352u);
    EXPECT_EQ(plan.writeStart, 7813988352u + 655360);
    EXPECT_EQ(plan.writeEnd, plan.writeStart + 2000ull * 65536);
    EXPECT_LE(plan.writeEnd, 15523840ull * 512);

    // 131072000 / 50000 = 2621.44, truncated to an integer kB/sec.
    EXPECT_EQ(CDiskSystem::WriteSpeed(50000), 2621u);
    EXPECT_EQ(CDiskSystem::WriteSpeed(0), 131072000u);  // counted as 1 ms
    // The read speed stays a double: 640000 / 100 = 6400, and 3 ms gives a fraction.
    EXPECT_DOUBLE_EQ(CDiskSystem::ReadSpeed(100), 6400.0);
    EXPECT_DOUBLE_EQ(CDiskSystem::ReadSpeed(0), 640000.0);
    EXPECT_DOUBLE_EQ(CDiskSystem::ReadSpeed(3), 1000.0 / 3 * 640);
    // The read speed is truncated, not rounded, in the message: 213333.9 prints as 213333.
    EXPECT_EQ(CDiskSystem::SpeedMessage("Read speed :", 213333.9, "Write speed :", 2621),
              "Read speed :213333 kB/sec  Write speed :2621 kB/sec");
}

class CDiskSystemSpeedTest : public test::MaintenanceTest {};

TEST_F(CDiskSystemSpeedTest, RewritesTheAreaItReadsAndKeepsTheData) {
    const std::string image = MakeImage(kExampleSectors);
    FormatCard();
    const SpeedTestPlan plan = CDiskSystem::PlanSpeedTest(kExampleSectors);
    const uint64_t last = kExampleSectors * 512 - 512;
    // The markers sit at the write phase's first sector, a sector in its middle, its last sector
    // and the card's last sector; finding them again shows the rewrite restored what it overwrote.
    ASSERT_TRUE(test::PutMarkers(
        image, {plan.writeStart, plan.writeStart + 65536 * 1000 + 512, plan.writeEnd - 512, last}));
    test::TempDir dir;
    const std::string before = dir.File("before.img");
    ASSERT_TRUE(test::CopySparse(image, before));

    CDiskSystem disk;
    std::vector<int> progress;
    SpeedTestResult result;
    ASSERT_EQ(disk.SpeedTest(Drive(), test::RecordProgress, &progress, &result), 0);
    ASSERT_EQ(progress.size(), 2000u);
    // One progress call per 64 KiB block, rising by one every 20 blocks: block 0 reports 1, block
    // 1999 reports 100.
    for (int j = 0; j < 2000; ++j) ASSERT_EQ(progress[j], j / 20 + 1) << j;
    // 125 MiB written (131072000 bytes: kB/s is bytes per ms), 640 KiB read.
    const uint64_t writeMs = std::max<uint64_t>(result.writeMs, 1);
    const uint64_t readMs = std::max<uint64_t>(result.readMs, 1);
    EXPECT_EQ(result.writeSpeed, 131072000u / writeMs) << writeMs << " ms";
    EXPECT_DOUBLE_EQ(result.readSpeed, 640000.0 / static_cast<double>(readMs)) << readMs << " ms";
    EXPECT_EQ(result.message, "Read speed :" + std::to_string(640000 / readMs) +
                                  " kB/sec  Write speed :" + std::to_string(131072000 / writeMs) +
                                  " kB/sec");

    EXPECT_TRUE(test::ChangedRanges(before, image).empty()) << "every byte written back";
    // Rewriting holes allocates them: the written area is exactly the write
    // phase's 125 MiB (and sector 0); the read phase wrote nothing.
    uint64_t allocatedInWrite = 0;
    for (const auto& e : test::DataExtents(image)) {
        // Each data extent is cut to the span from readStart to the last marker's 4096-byte block,
        // which leaves out sector 0 and the marker's own allocation.
        const uint64_t from = std::max(e.begin, plan.readStart);
        const uint64_t to = std::min(e.end, last & ~uint64_t{4095});  // the marker's block
        if (from >= to) continue;
        EXPECT_GE(from, plan.writeStart) << "read phase area written";
        EXPECT_LE(to, plan.writeEnd) << "write beyond the phase";
        allocatedInWrite += to - from;
    }
    // The clamped extents must add up to the write phase exactly: a hole left inside it, or a
    // block allocated in the read phase, would change the sum.
    EXPECT_EQ(allocatedInWrite, plan.writeEnd - plan.writeStart);
}

TEST_F(CDiskSystemSpeedTest, RefusedCards) {
    MakeImage(4194304);
    CDiskSystem disk;
    // An image that was made but never formatted, another drive letter and an empty path each
    // return -1.
    EXPECT_EQ(disk.SpeedTest(Drive(), nullptr, nullptr), -1);
    EXPECT_EQ(disk.SpeedTest("Y:\\", nullptr, nullptr), -1);
    EXPECT_EQ(disk.SpeedTest("", nullptr, nullptr), -1);
}

}  // namespace
}  // namespace zr
