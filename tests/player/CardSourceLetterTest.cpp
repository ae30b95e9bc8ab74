// The controller's card source ("car2://N") keeps disk N on its image until
// the source changes: the mount and the jobs open the card by that number.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/DiskTable.h"
#include "player/ZRCtrl.h"
#include "support/TempDir.h"

namespace zr {
namespace {

int HoldersOf(int disk) {
    const auto entry = DiskTable::Instance().FindByDisk(disk);
    return entry ? entry->holders : -1;
}

TEST(CardSourceLetter, ACardSourceHoldsItsDiskUntilTheSourceChanges) {
    test::TempDir dir;
    const std::string image = dir.File("source.img");
    std::ofstream(image) << "card";
    const char letter = DiskTable::Instance().RegisterSource(image);
    ASSERT_NE(letter, 0);
    const int disk = DiskTable::Instance().FindByLetter(letter)->diskNumber;
    const std::string source = "car2://" + std::to_string(disk);
    {
        ZRCtrl c;
        EXPECT_EQ(c.SetSource(source), 1);
        EXPECT_EQ(HoldersOf(disk), 1);
        c.SetSource(source);  // the same source again: still one hold
        EXPECT_EQ(HoldersOf(disk), 1);
        c.SetSource(dir.File("clips"));
        EXPECT_EQ(HoldersOf(disk), 0);
        c.SetSource(source);
        EXPECT_EQ(HoldersOf(disk), 1);
    }
    EXPECT_EQ(HoldersOf(disk), 0);  // gone with the controller
}

}  // namespace
}  // namespace zr
