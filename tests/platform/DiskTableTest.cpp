#include <gtest/gtest.h>

#include <fstream>

#include "FakeSysBlock.h"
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

TEST(DiskTable, RefusesFoldersMissingPathsAndAFullTable) {
    test::TempDir dir;
    DiskTable table(dir.File("nosys"), "/dev");
    EXPECT_EQ(table.RegisterSource(dir.Path().string()), 0);
    EXPECT_EQ(table.RegisterSource(dir.File("missing.img")), 0);
    for (int i = 0; i < DiskTable::kMaxDisks; ++i) {
        const std::string image = dir.File("card" + std::to_string(i) + ".img");
        std::ofstream(image) << "x";
        EXPECT_EQ(table.RegisterSource(image), 'D' + i);
    }
    const std::string extra = dir.File("one-too-many.img");
    std::ofstream(extra) << "x";
    EXPECT_EQ(table.RegisterSource(extra), 0);
}

}  // namespace
}  // namespace zr
