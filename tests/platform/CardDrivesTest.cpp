// Which drives count as cards: one rule for the source dialog, the toolbox,
// the start-up search and the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FakeSysBlock.h"
#include "platform/CardDrives.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::FakeSys;

// Builds an entry whose diskPath follows its letter, so 'E' gives "/dev/sde". By default the entry
// is a present device, not an image.
DiskEntry Entry(char letter, DriveType type, bool image = false, bool present = true) {
    DiskEntry e;
    e.letter = letter;
    e.type = type;
    e.isImage = image;
    e.present = present;
    e.diskPath = std::string("/dev/sd") + static_cast<char>(letter - 'A' + 'a');
    return e;
}

// Images are offered but never searched at start-up. An entry that is no longer present, a fixed
// disk or another kind of drive is neither offered nor searched. Drive A is neither, even when it
// is removable or a RAM disk.
TEST(CardDrives, OffersReadersRamDisksAndImagesButSearchesOnlyDrivesAtStartUp) {
    const struct {
        const char* what;
        DiskEntry entry;
        bool offered;
        bool searched;
    } cases[] = {
        {"a removable reader with a card", Entry('E', DriveType::Removable), true, true},
        {"a RAM disk", Entry('F', DriveType::Ram), true, true},
        {"an opened card image", Entry('G', DriveType::Removable, true), true, false},
        {"a fixed disk opened by its path", Entry('H', DriveType::Fixed), false, false},
        {"another kind of drive", Entry('I', DriveType::Other), false, false},
        {"a reader whose card was pulled", Entry('J', DriveType::Removable, false, false), false,
         false},
        {"an image no longer present", Entry('K', DriveType::Removable, true, false), false, false},
        {"a removable drive A", Entry('A', DriveType::Removable), false, false},
        {"a RAM disk as drive A", Entry('A', DriveType::Ram), false, false},
    };
    // Each failure message names its case through c.what, so one failing row can be told from the
    // others.
    for (const auto& c : cases) {
        EXPECT_EQ(CardDrives::Offered(c.entry), c.offered) << c.what;
        EXPECT_EQ(CardDrives::SearchedAtStartUp(c.entry), c.searched) << c.what;
    }
}

TEST(CardDrives, ListsKeepTheTableOrder) {
    const std::vector<DiskEntry> entries = {
        Entry('D', DriveType::Fixed),     Entry('E', DriveType::Removable, true),
        Entry('F', DriveType::Removable), Entry('G', DriveType::Removable, false, false),
        Entry('H', DriveType::Ram),       Entry('I', DriveType::Removable),
    };
    std::string letters;
    for (const DiskEntry& e : CardDrives::Offered(entries)) letters += e.letter;
    EXPECT_EQ(letters, "EFHI");
    EXPECT_EQ(CardDrives::StartUpRoots(entries), (std::vector<std::string>{"F:", "H:", "I:"}));
}

// sda is a fixed disk and sdc reports size 0, so only sdb and the registered image are offered.
// The model file is written with padding, which Describe is expected to trim.
TEST(CardDrives, DiscoversTheTableAsItIsNow) {
    test::TempDir dir;
    FakeSys sys(dir.Path());
    sys.AddDisk("sda", false, 1000000);            // the system disk
    sys.AddDisk("sdb", true, 15523840, {"sdb1"});  // a reader with a card
    sys.AddDisk("sdc", true, 0);                   // a reader without one
    std::filesystem::create_directories(dir.Path() / "block/sdb/device");
    FakeSys::Write(dir.Path() / "block/sdb/device/model", "  Card Reader  ");
    const std::string image = dir.File("card.img");
    std::ofstream(image).put('\0');
    // truncate grows the one-byte file to 3 × 2^30 + 2^29 = 3758096384 bytes, which is 3.5 GiB,
    // without writing them.
    ASSERT_EQ(::truncate(image.c_str(), 3 * (1ll << 30) + (1ll << 29)), 0);

    DiskTable table(dir.Path().string(), "/dev");
    table.Refresh();
    const char imageLetter = table.RegisterSource(image);
    ASSERT_NE(imageLetter, 0);
    const auto offered = CardDrives::Discover(table);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].diskPath, "/dev/sdb");
    EXPECT_EQ(offered[1].letter, imageLetter);
    // Only the reader's root is searched at start-up, because the image is excluded.
    EXPECT_EQ(CardDrives::DiscoverForStartUp(table),
              std::vector<std::string>{CardDrives::Root(offered[0].letter)});
    // A device is described as path, size and model. An image is described by its file name and
    // size only.
    EXPECT_EQ(CardDrives::Describe(offered[0], dir.Path().string()),
              "/dev/sdb  7.4 GiB  Card Reader");
    EXPECT_EQ(CardDrives::Describe(offered[1], dir.Path().string()), "card.img  3.5 GiB");

    // The card is pulled: only the image is left, and nothing is searched.
    sys.Remove("sdb");
    // No Refresh is called after the removal, yet the reader is expected to be gone.
    const auto after = CardDrives::Discover(table);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].letter, imageLetter);
    EXPECT_TRUE(CardDrives::DiscoverForStartUp(table).empty());
}

// 15523840 sectors × 512 = 7948206080 bytes, or about 7.402 GiB, which prints as "7.4". 2^36 − 1
// bytes prints as "64.0", so the value is rounded, not cut off.
TEST(CardDrives, SizesAreToldWithOneDecimalPoint) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0 GiB"},
        {1ull << 30, "1.0 GiB"},
        {15523840ull * 512, "7.4 GiB"},
        {(64ull << 30) - 1, "64.0 GiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(CardDrives::SizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace zr
