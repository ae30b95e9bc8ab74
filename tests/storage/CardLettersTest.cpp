// Drive letters of card images over a long session: any number of images can
// be opened one after another, and a mounted card keeps its letter on its own
// image however many others come and go meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/DiskTable.h"
#include "storage/CDiskSystem.h"
#include "storage/CHeaderTemplate.h"
#include "storage/QDiskFileIO.h"
#include "storage/QDiskSystem.h"
#include "support/CardImageBuilder.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::CardImageBuilder;

class CardLettersTest : public ::testing::Test {
  protected:
    // A card image with `slots` recordings whose first slot begins with `mark`.
    std::string WriteCard(const std::string& name, int slots, const std::string& mark) {
        CardImageBuilder builder;
        builder.StandardSlots(slots);
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(builder.Write(path));
        const uint64_t firstSlot = builder.TableOffset() + 32768;  // cluster 3
        EXPECT_TRUE(CardImageBuilder::Poke(path, firstSlot, mark.data(), mark.size()));
        return path;
    }
    // The first bytes of the mounted card's first recording.
    static std::string FirstSlotMark(QDiskSystem& card, size_t size) {
        QDiskFileIO window(&card);
        if (!window.Open("PICT0001", "rb")) return "(no window)";
        std::string text(size, '\0');
        if (window.Read(text.data(), static_cast<uint32_t>(size)) != static_cast<int32_t>(size))
            return "(short read)";
        return text;
    }
    static std::string Canonical(const std::string& path) {
        return std::filesystem::canonical(path).string();
    }
    static std::string Mark(int i) { return "card-" + std::to_string(100 + i); }

    test::TempDir m_dir;
};

TEST_F(CardLettersTest, MoreImagesThanLettersOpenOneAfterAnother) {
    QDiskSystem card;
    for (int i = 0; i < 2 * DiskTable::kMaxDisks + 1; ++i) {
        SCOPED_TRACE(i);
        const int slots = 1 + i % 4;
        const std::string path = WriteCard("backup" + std::to_string(i) + ".img", slots, Mark(i));
        const char letter = DiskTable::Instance().RegisterSource(path);
        ASSERT_NE(letter, 0);
        ASSERT_EQ(card.Init(letter), 0);
        EXPECT_EQ(card.GetEntryList().size(), static_cast<size_t>(slots));
        EXPECT_EQ(FirstSlotMark(card, 8), Mark(i));
        card.CloseAll();
    }
}

TEST_F(CardLettersTest, AMountedCardKeepsItsImageUntilItIsClosed) {
    const std::string mine = WriteCard("mine.img", 3, "mine-000");
    const char letter = DiskTable::Instance().RegisterSource(mine);
    ASSERT_NE(letter, 0);
    QDiskSystem card;
    ASSERT_EQ(card.Init(letter), 0);
    const int disk = card.PhysicalDiskNumber();

    // Other images are opened and closed meanwhile (the source dialog, the
    // toolbox): more than the table has letters.
    QDiskSystem other;
    for (int i = 0; i < 2 * DiskTable::kMaxDisks; ++i) {
        SCOPED_TRACE(i);
        const std::string path = WriteCard("other" + std::to_string(i) + ".img", 1, Mark(i));
        const char otherLetter = DiskTable::Instance().RegisterSource(path);
        ASSERT_NE(otherLetter, 0);
        EXPECT_NE(otherLetter, letter);
        ASSERT_EQ(other.Init(otherLetter), 0);
        EXPECT_EQ(FirstSlotMark(other, 8), Mark(i));
        other.CloseAll();
    }

    // The mounted card still reaches its own image by letter and number.
    const auto entry = DiskTable::Instance().FindByLetter(letter);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->diskPath, Canonical(mine));
    EXPECT_EQ(entry->diskNumber, disk);
    EXPECT_EQ(entry->holders, 1);  // the mount
    ASSERT_EQ(card.LoadFileEntry(), 0);
    EXPECT_EQ(card.GetEntryList().size(), 3u);
    EXPECT_EQ(FirstSlotMark(card, 8), "mine-000");

    // Closed, its letter is free for the images that come next.
    card.CloseAll();
    bool reused = false;
    for (int i = 0; i < DiskTable::kMaxDisks && !reused; ++i) {
        const std::string path = WriteCard("next" + std::to_string(i) + ".img", 2, Mark(50 + i));
        reused = DiskTable::Instance().RegisterSource(path) == letter;
        if (!reused) continue;
        EXPECT_EQ(DiskTable::Instance().FindByLetter(letter)->diskPath, Canonical(path));
        ASSERT_EQ(card.Init(letter), 0);
        EXPECT_EQ(FirstSlotMark(card, 8), Mark(50 + i));
        card.CloseAll();
    }
    EXPECT_TRUE(reused);
}

TEST_F(CardLettersTest, AFailedMountLetsGoOfTheLetter) {
    CardImageBuilder builder;
    builder.StandardSlots(1).FirstLabel("NO NAME");  // not the recorder's layout
    const std::string path = m_dir.File("pc.img");
    ASSERT_TRUE(builder.Write(path));
    const char letter = DiskTable::Instance().RegisterSource(path);
    ASSERT_NE(letter, 0);
    QDiskSystem card;
    EXPECT_EQ(card.Init(letter), -5);
    EXPECT_EQ(DiskTable::Instance().FindByLetter(letter)->holders, 0);
    ASSERT_EQ(card.Init(letter), -5);
    card.CloseAll();
    EXPECT_EQ(DiskTable::Instance().FindByLetter(letter)->holders, 0);
}

// A card operation (the toolbox's format here) holds the drive for as long as
// it runs, and lets go of it however it ends.
TEST_F(CardLettersTest, CardOperationsHoldTheDriveOnlyWhileTheyRun) {
    const std::string path = WriteCard("toolbox.img", 1, "tool-000");
    const char letter = DiskTable::Instance().RegisterSource(path);
    ASSERT_NE(letter, 0);
    struct Watch {
        char letter;
        std::vector<int> holders;
    } watch{letter, {}};
    auto progress = [](void* user, int) {
        auto* w = static_cast<Watch*>(user);
        w->holders.push_back(DiskTable::Instance().FindByLetter(w->letter)->holders);
    };
    CDiskSystem disk;
    disk.SetProgramPath("");
    const auto header = CHeaderTemplate::Build();
    int32_t code = -1;
    ASSERT_TRUE(disk.Format(CDiskSystem::DriveRoot(letter), header.data(),
                            static_cast<uint32_t>(header.size()), progress, &watch, code));
    ASSERT_FALSE(watch.holders.empty());
    for (int held : watch.holders) EXPECT_EQ(held, 1);
    EXPECT_EQ(DiskTable::Instance().FindByLetter(letter)->holders, 0);
    // Operations that end early let go too: a firmware image that is refused
    // after the card was found, and a password check.
    const std::vector<uint8_t> notFirmware(600, 0x55);
    EXPECT_EQ(disk.UploadFirmware(CDiskSystem::DriveRoot(letter), notFirmware.data(),
                                  static_cast<uint32_t>(notFirmware.size()), 0, 0, 0),
              -5);
    EXPECT_EQ(DiskTable::Instance().FindByLetter(letter)->holders, 0);
    EXPECT_EQ(disk.CheckPassword(CDiskSystem::DriveRoot(letter), ""), 0);
    EXPECT_EQ(DiskTable::Instance().FindByLetter(letter)->holders, 0);
}

}  // namespace
}  // namespace zr
