#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "JobTestSupport.h"
#include "engine/RecordingCatalogue.h"
#include "jobs/DeleteGroupJob.h"
#include "jobs/UnlockGroupJob.h"
#include "storage/QDiskSystem.h"
#include "storage/ZrfsLayout.h"
#include "support/ProcessImages.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::Entry;
using test::ReadBytes;

// Three clips of the simulator's plan, one second each: recordings 0-2, the
// locked clip 3-5 (flags 0x08) and the damaged recording 6.
class GroupJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::DemoOptions options;
        options.recordings = 7;
        options.seconds = 1;
        // One image path for every test of the fixture: the process's disk
        // table holds ten disks at most.
        const std::string image = test::ProcessImagePath(1);
        std::filesystem::remove(image);
        ASSERT_TRUE(card.Make(image, sim::DemoPlanner::Plan(options))) << card.report.error;
        uint64_t tableAt = 0;
        ASSERT_TRUE(test::ReadSlotBases(card.image, bases, tableAt));
        ASSERT_EQ(bases.size(), 7u);
        lockMap = tableAt + zrfs::kLockMapOffset;
        host.disk = card.drive->diskNumber;
        host.device = card.drive->volumePath;
        before = Snapshot();
    }

    // The sectors a group job may touch and their neighbours: table, lock
    // map, information and settings sectors, and the first two sectors and
    // the side blocks of every slot.
    std::vector<std::vector<uint8_t>> Snapshot() const {
        std::vector<std::vector<uint8_t>> s;
        s.push_back(ReadBytes(card.image, lockMap - zrfs::kLockMapOffset, 8192 + 3 * 512));
        for (uint64_t base : bases) {
            s.push_back(ReadBytes(card.image, base, 1024));
            s.push_back(ReadBytes(card.image, base + 0x7FE8000, 0x18000));
        }
        return s;
    }

    JobOutcome Run(int32_t event, std::vector<JobEntry> entries) {
        CSourceBoxCtx runner(host);
        if (event == AVI_EVENT_DELETE_BY_GROUP)
            runner.RegisterJob(std::make_unique<DeleteGroupJob>());
        if (event == AVI_EVENT_UNLOCK_BY_GROUP)
            runner.RegisterJob(std::make_unique<UnlockGroupJob>());
        EXPECT_TRUE(test::RunToEnd(runner, std::move(entries), event));
        return runner.Outcome();
    }

    // Where the snapshot lies: 0 the table area, 1 + 2i slot i's first sectors.
    static constexpr size_t kTable = 0;
    static size_t FirstSectors(size_t slot) { return 1 + 2 * slot; }
    static constexpr size_t kLockMapAt = 8192;

    test::TempDir dir;
    test::SimCard card;
    test::TestJobHost host;
    std::vector<uint64_t> bases;
    uint64_t lockMap = 0;
    std::vector<std::vector<uint8_t>> before;
};

TEST_F(GroupJobTest, UnlockClearsOnlyTheLockedGroupsStatusBytes) {
    for (uint32_t slot = 3; slot <= 5; ++slot)
        ASSERT_EQ(before[kTable][kLockMapAt + 2 * slot + 1], 0x08);
    // Clip 1 (not locked) and clip 2 (slots 3..5).
    EXPECT_EQ(Run(AVI_EVENT_UNLOCK_BY_GROUP, {Entry(0, 0, 3), Entry(3, 3, 3)}),
              JobOutcome::Succeeded);
    auto expected = before;
    for (uint32_t slot = 3; slot <= 5; ++slot) expected[kTable][kLockMapAt + 2 * slot + 1] = 0;
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(host.Count(msg::kJobDone), 1);
    EXPECT_TRUE(test::ReportedPercents(host.Messages(), true));

    // The reload shows the clip unlocked.
    QDiskSystem mount;
    ASSERT_EQ(mount.Init(card.letter), 0);
    RecordingCatalogue catalogue(&mount);
    catalogue.SetKind(RecordingCatalogue::kCard);
    ASSERT_EQ(catalogue.LoadFileList(std::string()), 7);
    for (const ZRFileInfo& e : catalogue.Entries()) EXPECT_FALSE(e.Locked()) << e.Path;
    mount.CloseAll();
}

// The reload after a job reads the card's file table again: entries read
// from the old table keep the old lock flags. A card whose table can no
// longer be read reloads as -1 with nothing listed.
TEST_F(GroupJobTest, TheReloadAfterAJobReadsTheCardsTableAgain) {
    QDiskSystem mount;
    ASSERT_EQ(mount.Init(card.letter), 0);
    RecordingCatalogue catalogue(&mount);
    catalogue.SetKind(RecordingCatalogue::kCard);
    ASSERT_EQ(catalogue.LoadFileList(std::string()), 7);
    auto locked = [&catalogue] {
        int n = 0;
        for (const ZRFileInfo& e : catalogue.Entries()) n += e.Locked() ? 1 : 0;
        return n;
    };
    ASSERT_EQ(locked(), 3);
    EXPECT_EQ(Run(AVI_EVENT_UNLOCK_BY_GROUP, {Entry(3, 3, 3)}), JobOutcome::Succeeded);
    ASSERT_EQ(catalogue.LoadFileList(std::string()), 7);
    EXPECT_EQ(locked(), 3);  // the old table
    EXPECT_EQ(catalogue.Reload({}), 7);
    EXPECT_EQ(locked(), 0);

    ASSERT_EQ(::truncate(card.image.c_str(), 0), 0);
    EXPECT_EQ(catalogue.Reload({}), -1);
    EXPECT_EQ(catalogue.Count(), 0);
    mount.CloseAll();
}

TEST_F(GroupJobTest, UnlockingAGroupWhoseFirstRecordingIsNotLockedChangesNothing) {
    // Slot 2 is unlocked although the slots after it are locked.
    EXPECT_EQ(Run(AVI_EVENT_UNLOCK_BY_GROUP, {Entry(2, 2, 4)}), JobOutcome::Succeeded);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GroupJobTest, DeleteClearsTheLockAndDestroysEachRecordingsFirstSector) {
    host.list.clear();  // the card's table order is the play list
    EXPECT_EQ(Run(AVI_EVENT_DELETE_BY_GROUP, {Entry(3, 3, 3), Entry(0, 0, 1)}),
              JobOutcome::Succeeded);
    auto expected = before;
    for (uint32_t slot = 3; slot <= 5; ++slot) expected[kTable][kLockMapAt + 2 * slot + 1] = 0;
    for (size_t slot : {0, 3, 4, 5})
        std::fill(expected[FirstSectors(slot)].begin(), expected[FirstSectors(slot)].begin() + 512,
                  0);
    EXPECT_EQ(Snapshot(), expected);
    // A percent per recording, from the start.
    EXPECT_EQ(host.Values(msg::kJobProgress), (std::vector<intptr_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(host.Count(msg::kJobDone), 1);

    QDiskSystem mount;
    ASSERT_EQ(mount.Init(card.letter), 0);
    RecordingCatalogue catalogue(&mount);
    catalogue.SetKind(RecordingCatalogue::kCard);
    EXPECT_EQ(catalogue.LoadFileList(std::string()), 3);
    mount.CloseAll();
}

TEST_F(GroupJobTest, DeletingAnUnlockedGroupLeavesTheLockMapAsItWas) {
    EXPECT_EQ(Run(AVI_EVENT_DELETE_BY_GROUP, {Entry(1, 1, 2)}), JobOutcome::Succeeded);
    auto expected = before;
    for (size_t slot : {1, 2})
        std::fill(expected[FirstSectors(slot)].begin(), expected[FirstSectors(slot)].begin() + 512,
                  0);
    EXPECT_EQ(Snapshot(), expected);
}

TEST_F(GroupJobTest, ACardThatDisappearsDuringADeleteFailsWith8032AndWritesNothingElse) {
    // After the first recording is gone the card is pulled: what remains of
    // it ends just before the second recording's slot.
    // (The first percent comes at the start, the second after a recording.)
    int progress = 0;
    host.onPost = [&](int message) {
        if (message == msg::kJobProgress && ++progress == 2) {
            ASSERT_EQ(::truncate(card.image.c_str(), bases[1] - 512), 0);
        }
    };
    EXPECT_EQ(Run(AVI_EVENT_DELETE_BY_GROUP, {Entry(0, 0, 3)}), JobOutcome::Failed);
    EXPECT_EQ(host.Count(msg::kError), 1);
    EXPECT_EQ(host.Values(msg::kJobProgress), (std::vector<intptr_t>{0, 33}));
    struct stat st {};
    ASSERT_EQ(::stat(card.image.c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), bases[1] - 512);
    auto expected = before;
    std::fill(expected[FirstSectors(0)].begin(), expected[FirstSectors(0)].begin() + 512, 0);
    EXPECT_EQ(ReadBytes(card.image, lockMap - zrfs::kLockMapOffset, 8192 + 3 * 512),
              expected[kTable]);
    EXPECT_EQ(ReadBytes(card.image, bases[0], 1024), expected[FirstSectors(0)]);
}

// The recorder wrapped around its slot table: the clip being changed holds
// the last slots 5 and 6 and then slot 0, and the locked slots 3 and 4
// belong to another clip. Both jobs change exactly the clip's slots.
TEST_F(GroupJobTest, AClipThatWrapsAroundTheSlotTableChangesExactlyItsOwnSlots) {
    CJobCard job;
    ASSERT_EQ(job.OpenPath(card.image), CJobCard::kOk);
    std::vector<JobRecording> table;
    ASSERT_TRUE(job.ReadTable(table));
    job.Close();
    uint8_t map[512];
    std::memcpy(map, before[kTable].data() + kLockMapAt, sizeof map);
    for (uint32_t slot : {0u, 3u, 4u, 5u, 6u}) map[2 * slot + 1] = 0x08;
    for (uint32_t slot : {1u, 2u}) map[2 * slot + 1] = 0;
    {
        std::fstream out(card.image, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(lockMap));
        out.write(reinterpret_cast<const char*>(map), sizeof map);
    }
    const struct {
        int32_t event;
        bool destroysHeaders;
    } cases[] = {{AVI_EVENT_UNLOCK_BY_GROUP, false}, {AVI_EVENT_DELETE_BY_GROUP, true}};
    const std::vector<uint32_t> clipSlots = {5, 6, 0};
    const auto locked = Snapshot();
    for (const auto& c : cases) {
        {
            std::fstream out(card.image, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(static_cast<std::streamoff>(lockMap));
            out.write(reinterpret_cast<const char*>(map), sizeof map);
        }
        // Catalogue order: the clip 5, 6, 0 first, then the others.
        host.list.clear();
        for (uint32_t slot : {5u, 6u, 0u, 1u, 2u, 3u, 4u}) {
            ZRFileInfo info;
            info.Path = table[slot].Name;
            info.Header.SlotIndex = static_cast<uint8_t>(table[slot].SlotIndex);
            host.list.push_back(info);
        }
        EXPECT_EQ(Run(c.event, {Entry(5, 0, 3)}), JobOutcome::Succeeded);
        auto expected = locked;
        for (uint32_t slot : clipSlots) {
            expected[kTable][kLockMapAt + 2 * slot + 1] = 0;
            if (c.destroysHeaders)
                std::fill(expected[FirstSectors(slot)].begin(),
                          expected[FirstSectors(slot)].begin() + 512, 0);
        }
        EXPECT_EQ(Snapshot(), expected) << c.event;
    }
}

TEST(UnlockFiles, ClearsReadOnlyAndSystemOfTheFirstGroupsFilesOnly) {
    test::TempDir dir;
    test::TestJobHost host;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(dir.File("PICT000" + std::to_string(i) + ".avi"));
        std::ofstream(paths.back()) << "x";
        ASSERT_EQ(::chmod(paths.back().c_str(), i == 1 ? 01444 : 0444), 0);
        ZRFileInfo info;
        info.Path = paths.back();
        host.list.push_back(info);
    }
    CSourceBoxCtx runner(host);
    runner.RegisterJob(std::make_unique<UnlockGroupJob>());
    ASSERT_TRUE(
        test::RunToEnd(runner, {Entry(0, 1, 2), Entry(0, 3, 1)}, AVI_EVENT_UNLOCK_BY_GROUP));
    EXPECT_EQ(runner.Outcome(), JobOutcome::Succeeded);
    const mode_t expected[4] = {0444, 0644, 0644, 0444};
    for (int i = 0; i < 4; ++i) {
        struct stat st {};
        ASSERT_EQ(::stat(paths[i].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, expected[i]) << paths[i];
    }
}

// A file whose protection cannot be cleared stays protected, is named, and
// fails the job; the group's other files are still unlocked.
TEST(UnlockFiles, AFileThatCannotBeChangedFailsTheJob) {
    const struct {
        const char* name;
        const char* reason;
        std::function<bool(const std::string&)> spoil;  // false: not possible here
    } cases[] = {
        {"immutable", "Operation not permitted",
         [](const std::string& p) {
             return std::system(("chattr +i '" + p + "' 2>/dev/null").c_str()) == 0;
         }},
        {"vanished", "No such file or directory",
         [](const std::string& p) { return ::unlink(p.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::TestJobHost host;
        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i) {
            paths.push_back(dir.File("PICT000" + std::to_string(i) + ".avi"));
            std::ofstream(paths.back()) << "x";
            ASSERT_EQ(::chmod(paths.back().c_str(), 0444), 0);
            ZRFileInfo info;
            info.Path = paths.back();
            host.list.push_back(info);
        }
        if (!c.spoil(paths[1])) {
            std::printf("%s: cannot be arranged here, case skipped\n", c.name);
            continue;
        }
        CSourceBoxCtx runner(host);
        auto job = std::make_unique<UnlockGroupJob>();
        UnlockGroupJob* unlocker = job.get();
        runner.RegisterJob(std::move(job));
        ASSERT_TRUE(test::RunToEnd(runner, {Entry(0, 0, 3)}, AVI_EVENT_UNLOCK_BY_GROUP));
        EXPECT_EQ(runner.Outcome(), JobOutcome::Failed) << c.name;
        EXPECT_EQ(host.Count(8032), 1) << c.name;
        EXPECT_EQ(unlocker->Failed(), std::vector<std::string>{paths[1] + ": " + c.reason})
            << c.name;
        EXPECT_EQ(unlocker->Unlocked(), (std::vector<std::string>{paths[0], paths[2]})) << c.name;
        struct stat st {};
        if (::stat(paths[1].c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 07777, 0444u) << c.name;  // still protected
            std::system(("chattr -i '" + paths[1] + "' 2>/dev/null").c_str());
        }
    }
}

}  // namespace
}  // namespace zr
