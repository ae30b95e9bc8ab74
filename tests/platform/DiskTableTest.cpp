#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "FakeSysBlock.h"
#include "platform/DiskLease.h"
#include "platform/DiskTable.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::FakeSys;

TEST(DiskTable, EnumeratesOnlyRemovableDisksWithMedia) {
    test::TempDir dir;
    FakeSys sys(dir.Path());
    sys.AddDisk("sda", false, 1000000);
    sys.AddDisk("sdb", true, 15523840, {"sdb1"});
    sys.AddDisk("sdc", true, 0);              // a reader without a card
    sys.AddDisk("mmcblk0", false, 62333952);  // an SD card in a slot reporting 0
    sys.SetMmcType("mmcblk0", "SD");
    sys.AddDisk("mmcblk1", false, 62333952);  // the board's eMMC system disk
    sys.SetMmcType("mmcblk1", "MMC");
    sys.AddDisk("loop0", true, 4096);
    DiskTable table(dir.Path().string(), "/dev");
    table.Refresh();
    const auto entries = table.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].diskPath, "/dev/mmcblk0");
    EXPECT_EQ(entries[0].volumePath, "/dev/mmcblk0");
    EXPECT_EQ(entries[0].partitionNumber, 0);
    EXPECT_EQ(entries[1].diskPath, "/dev/sdb");
    EXPECT_EQ(entries[1].volumePath, "/dev/sdb1");
    EXPECT_EQ(entries[1].partitionNumber, 1);
    EXPECT_EQ(entries[0].letter, 'D');
    EXPECT_EQ(entries[0].diskNumber, 0);
    EXPECT_EQ(entries[1].letter, 'E');
    EXPECT_EQ(entries[1].diskNumber, 1);
}

TEST(DiskTable, LettersAndNumbersStayStableAcrossRefreshes) {
    test::TempDir dir;
    FakeSys sys(dir.Path());
    sys.AddDisk("sdb", true, 1000);
    DiskTable table(dir.Path().string(), "/dev");
    table.Refresh();
    sys.AddDisk("sda", true, 1000);  // sorts before sdb but arrives later
    sys.Remove("sdb");
    table.Refresh();
    sys.AddDisk("sdb", true, 1000);
    table.Refresh();
    const auto sdb = table.FindByLetter('D');
    ASSERT_TRUE(sdb);
    EXPECT_EQ(sdb->diskPath, "/dev/sdb");
    EXPECT_EQ(sdb->diskNumber, 0);
    const auto sda = table.FindByDisk(1);
    ASSERT_TRUE(sda);
    EXPECT_EQ(sda->diskPath, "/dev/sda");
    EXPECT_EQ(sda->letter, 'E');
}

TEST(DiskTable, ImageRegisteredTwiceKeepsItsLetter) {
    test::TempDir dir;
    const std::string image = dir.File("card.img");
    std::ofstream(image) << "x";
    DiskTable table(dir.File("nosys"), "/dev");
    const char first = table.RegisterSource(image);
    const char again = table.RegisterSource(dir.Path().string() + "/./card.img");
    EXPECT_NE(first, 0);
    EXPECT_EQ(first, again);
    const auto entry = table.FindByLetter(first);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isImage);
    EXPECT_EQ(entry->volumePath, entry->diskPath);
}

TEST(DiskTable, RefusesFoldersMissingPathsAndATableWhoseLettersAreAllHeld) {
    test::TempDir dir;
    DiskTable table(dir.File("nosys"), "/dev");
    DiskTable::Refusal why = DiskTable::Refusal::None;
    EXPECT_EQ(table.RegisterSource(dir.Path().string(), &why), 0);
    EXPECT_EQ(why, DiskTable::Refusal::NotADisk);
    EXPECT_EQ(table.RegisterSource(dir.File("missing.img"), &why), 0);
    EXPECT_EQ(why, DiskTable::Refusal::NotADisk);
    std::vector<DiskLease> held;
    for (int i = 0; i < DiskTable::kMaxDisks; ++i) {
        const std::string image = dir.File("card" + std::to_string(i) + ".img");
        std::ofstream(image) << "x";
        const char letter = table.RegisterSource(image, &why);
        EXPECT_EQ(letter, 'D' + i);
        EXPECT_EQ(why, DiskTable::Refusal::None);
        held.push_back(DiskLease::ForLetter(letter, table));
        ASSERT_TRUE(held.back().Held());
    }
    const std::string extra = dir.File("one-too-many.img");
    std::ofstream(extra) << "x";
    EXPECT_EQ(table.RegisterSource(extra, &why), 0);
    EXPECT_EQ(why, DiskTable::Refusal::AllInUse);
    // An image registered before still finds its own letter.
    EXPECT_EQ(table.RegisterSource(dir.File("card3.img")), 'G');
    // Once one is let go, the new image takes its letter and number.
    held[4].Release();
    EXPECT_EQ(table.RegisterSource(extra, &why), 'H');
    EXPECT_EQ(why, DiskTable::Refusal::None);
    const auto entry = table.FindByLetter('H');
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->diskPath, std::filesystem::canonical(extra).string());
    EXPECT_EQ(entry->diskNumber, 4);
    EXPECT_EQ(entry->generation, 1u);
}

// The table as a session sees it: one image after another, each held while it
// is open and let go when the next one comes.
TEST(DiskTable, ImagesOpenedOneAfterAnotherNeverRunOutOfLetters) {
    test::TempDir dir;
    DiskTable table(dir.File("nosys"), "/dev");
    for (int i = 0; i < 3 * DiskTable::kMaxDisks; ++i) {
        SCOPED_TRACE(i);
        const std::string image = dir.File("backup" + std::to_string(i) + ".img");
        std::ofstream(image) << i;
        const char letter = table.RegisterSource(image);
        ASSERT_NE(letter, 0);
        const DiskLease lease = DiskLease::ForLetter(letter, table);
        ASSERT_TRUE(lease.Held());
        EXPECT_EQ(lease.Entry().diskPath, std::filesystem::canonical(image).string());
        const auto byNumber = table.FindByDisk(lease.DiskNumber());
        ASSERT_TRUE(byNumber);
        EXPECT_EQ(byNumber->letter, letter);
    }
    EXPECT_EQ(table.Entries().size(), static_cast<size_t>(DiskTable::kMaxDisks));
}

// Which letter a new image takes when all ten are taken: never one somebody
// holds, never a device's, else the one used longest ago.
TEST(DiskTable, ANewImageTakesTheLetterLeastRecentlyUsedByAnImageNobodyHolds) {
    test::TempDir dir;
    FakeSys sys(dir.Path());
    sys.AddDisk("sdb", true, 1000);
    sys.AddDisk("sdc", true, 1000);
    DiskTable table(dir.Path().string(), "/dev");
    table.Refresh();  // D and E: the two readers
    std::vector<std::string> images;
    for (int i = 0; i < DiskTable::kMaxDisks - 2; ++i) {
        images.push_back(dir.File("card" + std::to_string(i) + ".img"));
        std::ofstream(images.back()) << i;
        ASSERT_EQ(table.RegisterSource(images.back()), 'F' + i);
    }
    // F is the oldest image but held (a mounted card); G is opened again
    // (the newest use); H is the image used longest ago that nobody holds.
    const DiskLease mounted = DiskLease::ForLetter('F', table);
    ASSERT_EQ(table.RegisterSource(images[1]), 'G');
    const std::string next = dir.File("next.img");
    std::ofstream(next) << "next";
    EXPECT_EQ(table.RegisterSource(next), 'H');
    EXPECT_EQ(table.FindByLetter('F')->diskPath, mounted.Entry().diskPath);
    EXPECT_EQ(table.FindByLetter('G')->diskPath, std::filesystem::canonical(images[1]).string());
    EXPECT_EQ(table.FindByLetter('D')->diskPath, "/dev/sdb");
    EXPECT_EQ(table.FindByLetter('E')->diskPath, "/dev/sdc");
    // The image that lost its letter gets another one when opened again.
    const char again = table.RegisterSource(images[2]);
    EXPECT_NE(again, 0);
    EXPECT_NE(again, 'H');
    EXPECT_EQ(table.FindByLetter(again)->diskPath, std::filesystem::canonical(images[2]).string());
}

TEST(DiskTable, DevicesKeepTheirLettersAndTakeOnlyAnUnheldImages) {
    test::TempDir dir;
    FakeSys sys(dir.Path());
    DiskTable table(dir.Path().string(), "/dev");
    for (int i = 0; i < DiskTable::kMaxDisks; ++i) {
        const std::string image = dir.File("card" + std::to_string(i) + ".img");
        std::ofstream(image) << i;
        ASSERT_NE(table.RegisterSource(image), 0);
    }
    std::vector<DiskLease> held;
    for (char letter = 'D'; letter < 'D' + DiskTable::kMaxDisks - 1; ++letter)
        held.push_back(DiskLease::ForLetter(letter, table));
    // A reader plugged in takes the one image letter nobody holds.
    sys.AddDisk("sdb", true, 1000);
    table.Refresh();
    const char last = static_cast<char>('D' + DiskTable::kMaxDisks - 1);
    ASSERT_TRUE(table.FindByLetter(last));
    EXPECT_EQ(table.FindByLetter(last)->diskPath, "/dev/sdb");
    EXPECT_FALSE(table.FindByLetter(last)->isImage);
    // Nobody holds the reader, yet an image never takes a device's letter.
    held.clear();
    const std::string image = dir.File("more.img");
    std::ofstream(image) << "more";
    const char letter = table.RegisterSource(image);
    EXPECT_NE(letter, 0);
    EXPECT_NE(letter, last);
    EXPECT_EQ(table.FindByLetter(last)->diskPath, "/dev/sdb");
}

TEST(DiskLease, MovesAndReleasesOnce) {
    test::TempDir dir;
    DiskTable table(dir.File("nosys"), "/dev");
    const std::string image = dir.File("card.img");
    std::ofstream(image) << "x";
    const char letter = table.RegisterSource(image);
    EXPECT_FALSE(DiskLease::ForLetter('Q', table).Held());
    EXPECT_FALSE(DiskLease::ForDisk(-1, table).Held());
    DiskLease first = DiskLease::ForDisk(0, table);
    ASSERT_TRUE(first.Held());
    EXPECT_EQ(first.Letter(), letter);
    DiskLease second = DiskLease::ForLetter(letter, table);
    EXPECT_EQ(table.FindByLetter(letter)->holders, 2);
    DiskLease moved = std::move(first);
    EXPECT_FALSE(first.Held());
    EXPECT_EQ(table.FindByLetter(letter)->holders, 2);
    moved.Release();
    moved.Release();
    EXPECT_EQ(table.FindByLetter(letter)->holders, 1);
    second = DiskLease();
    EXPECT_EQ(table.FindByLetter(letter)->holders, 0);
}

// Two threads go through images of their own at once: each holds an entry
// only while it reads it, the table reassigns letters under them, and neither
// ever sees the other's file behind a letter it holds.
TEST(DiskLeaseThreads, HoldersNeverSeeAnotherFileBehindTheirLetter) {
    test::TempDir dir;
    DiskTable table(dir.File("nosys"), "/dev");
    constexpr int kImagesPerThread = 8;
    std::vector<std::string> paths[2];
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < kImagesPerThread; ++i) {
            const std::string image =
                dir.File("t" + std::to_string(t) + "-" + std::to_string(i) + ".img");
            std::ofstream(image) << t << i;
            paths[t].push_back(std::filesystem::canonical(image).string());
        }
    std::atomic<int> wrongFile{0};
    std::atomic<int> opened{0};
    auto walk = [&](int t) {
        for (int round = 0; round < 200; ++round) {
            const std::string& path = paths[t][static_cast<size_t>(round % kImagesPerThread)];
            const char letter = table.RegisterSource(path);
            if (letter == 0) continue;  // all ten held for a moment
            const DiskLease lease = DiskLease::ForLetter(letter, table);
            // The letter may have passed to the other thread's image between
            // the two calls; a holder checks what it holds.
            if (!lease.Held() || lease.Entry().diskPath != path) continue;
            opened.fetch_add(1);
            for (int look = 0; look < 3; ++look) {
                const auto now = table.FindByLetter(letter);
                if (!now || now->diskPath != path) wrongFile.fetch_add(1);
            }
        }
    };
    std::thread other(walk, 1);
    walk(0);
    other.join();
    EXPECT_EQ(wrongFile.load(), 0);
    EXPECT_GT(opened.load(), 0);
    for (const DiskEntry& e : table.Entries()) EXPECT_EQ(e.holders, 0);
}

}  // namespace
}  // namespace zr
