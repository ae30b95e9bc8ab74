/*
 * Tests QDiskSystem, which mounts a card image by drive letter, walks its file table into a list
 * of recordings, hands out QDiskFileIO windows over single slots, and watches the mounted image
 * for removal. Each test builds a card with CardImageBuilder, writes it to a process image path
 * and registers it for a letter, so Init finds it by that letter. Windows register with the card
 * they open on, which lets the card count open windows and writers and close them on unmount or
 * replacement. TearDown calls CloseAll, so no mount or monitor outlives a test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/Clock.h"
#include "storage/QDiskSystem.h"
#include "support/CardImageBuilder.h"
#include "support/ProcessImages.h"
#include "support/TraceCapture.h"

namespace zr {
namespace {

using test::CardImageBuilder;

class QDiskSystemTest : public ::testing::Test {
  protected:
    // Writes the card to the process image and mounts it.
    int Mount(const CardImageBuilder& builder, int image = 0) {
        const std::string path = test::ProcessImagePath(image);
        EXPECT_TRUE(builder.Write(path));
        const char letter = test::RegisterProcessImage(image);
        EXPECT_NE(letter, 0);
        // Mount returns Init's code so each test can compare it with an expected failure.
        return m_card.Init(letter);
    }
    void TearDown() override { m_card.CloseAll(); }

    QDiskSystem m_card;
};

// One mount scenario: how to change the standard card, the code Init must return, and an expected
// trace line, or nullptr when the trace is not checked.
struct InitCase {
    const char* name;
    std::function<void(CardImageBuilder&)> change;
    int expected;
    const char* trace;
};

TEST_F(QDiskSystemTest, InitResultCodes) {
    // Codes by stage: -3 when sector 0 lacks its signature, -4 for a missing or unknown second
    // boot sector, -5 for a PC label on the first volume, -6 for 4096-byte sectors; ZRFAT and
    // FAT32 second types both mount.
    const InitCase cases[] = {
        {"standard card", [](CardImageBuilder&) {}, 0, nullptr},
        {"sector 0 unsigned", [](CardImageBuilder& b) { b.NoSector0Signature(); }, -3,
         "QDiskSystem::LoadMBR() - Signature !=0xAA55 \n"},
        {"no ZRFS boot sector", [](CardImageBuilder& b) { b.NoSecondBootSector(); }, -4,
         "QDiskSystem::LoadVBR() - Unknown File System Type 2\n"},
        {"unknown second type", [](CardImageBuilder& b) { b.SecondType("EXT4"); }, -4,
         "QDiskSystem::LoadVBR() - Unknown File System Type 2\n"},
        {"ZRFAT second type", [](CardImageBuilder& b) { b.SecondType("ZRFAT"); }, 0, nullptr},
        {"FAT32 second type", [](CardImageBuilder& b) { b.SecondType("FAT32"); }, 0, nullptr},
        {"PC label", [](CardImageBuilder& b) { b.FirstLabel("NO NAME"); }, -5,
         "QDiskSystem::Init() - Not ZR Disk Format \n"},
        {"4096-byte sectors", [](CardImageBuilder& b) { b.SecondBytesPerSector(4096); }, -6,
         "QDiskSystem::LoadFileEntry() - Get VBR Size 0 \n"},
        {"FAT32 first volume", [](CardImageBuilder& b) { b.FirstAsFat32(); }, 0, nullptr},
        {"FAT32 first volume, PC label",
         [](CardImageBuilder& b) { b.FirstAsFat32().FirstLabel("NO NAME"); }, -5, nullptr},
        {"TotSec32 zero: sector 1 classified", [](CardImageBuilder& b) { b.FirstTotSec32Zero(); },
         0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardImageBuilder builder;
        builder.StandardSlots(3);
        // Each case starts from three standard slots and applies only its own change.
        c.change(builder);
        // The capture starts before Mount so the trace lines written during Init are seen.
        test::TraceCapture trace;
        EXPECT_EQ(Mount(builder), c.expected);
        // A failing Init must leave the card unmounted.
        EXPECT_EQ(m_card.IsMounted(), c.expected == 0);
        if (c.trace) {
            EXPECT_TRUE(trace.Contains(c.trace));
        }
        // Unmount before the next case, since every case reuses image 0.
        m_card.CloseAll();
    }
}

TEST_F(QDiskSystemTest, UnknownLetterAndTruncatedImage) {
    EXPECT_EQ(m_card.Init('Y'), -1);
    CardImageBuilder builder;
    builder.StandardSlots(2);
    ASSERT_TRUE(builder.Write(test::ProcessImagePath(0)));
    // 2 << 20 keeps 2 MiB of the image; Init then fails with -4, the same code as an unknown
    // second type.
    ASSERT_EQ(::truncate(test::ProcessImagePath(0).c_str(), 2 << 20), 0);  // nothing at 128 MiB
    EXPECT_EQ(m_card.Init(test::RegisterProcessImage(0)), -4);
    EXPECT_FALSE(m_card.IsMounted());
}

TEST_F(QDiskSystemTest, MountRecordsDiskSizeAndTableOffset) {
    CardImageBuilder builder(15523840);
    builder.StandardSlots(10);
    ASSERT_EQ(Mount(builder), 0);
    EXPECT_EQ(m_card.DeviceSectors(), 15523840u);
    EXPECT_EQ(m_card.TableOffset(), builder.TableOffset());
    // The table lies on a 32768-byte boundary, the unit in which slot bases are computed.
    EXPECT_EQ(m_card.TableOffset() % 32768, 0u);
    EXPECT_EQ(m_card.FirstType(), '1');
    EXPECT_EQ(m_card.SecondType(), '3');
    // A successful mount starts the removal monitor.
    EXPECT_TRUE(m_card.MonitorRunning());
    EXPECT_EQ(m_card.GetEntryList().size(), 10u);
}

TEST_F(QDiskSystemTest, TableWalkSkipsNonRecordingsAndFoldsInTheLockMap) {
    CardImageBuilder builder;
    for (int i = 0; i < 20; ++i) {
        CardImageBuilder::Entry e;
        e.name = "PICT" + std::string(i < 9 ? "000" : "00") + std::to_string(i + 1);
        e.cluster = 3 + 4096u * i;
        // Entry 10 is dropped from the list, so later entries move down one list position.
        if (i == 10) e.attributes = 0x10;  // a directory
        builder.AddEntry(e);
    }
    CardImageBuilder::Entry zeroed;  // a zero entry does not end the walk
    zeroed.name = std::string(8, '\0');
    zeroed.attributes = 0;
    builder.AddEntry(zeroed);
    CardImageBuilder::Entry hidden;
    hidden.name = "PICT0099";
    hidden.attributes = 0x20 | 0x80;
    // The hidden entry is also left out; the count of 20 covers the 19 kept loop entries plus
    // PICT0100.
    builder.AddEntry(hidden);
    CardImageBuilder::Entry after;
    after.name = "PICT0100";
    after.cluster = 3 + 4096u * 30;
    builder.AddEntry(after);
    // Lock indices are list positions: index 10 reaches table entry 11 because the directory
    // before it was skipped, and the third argument appears in bytes 24 and 25 of the entry.
    builder.Lock(0, 0x08, 0x11).Lock(1, 0x04).Lock(10, 0x02, 0x33);
    ASSERT_EQ(Mount(builder), 0);

    const auto entries = m_card.GetEntryList();
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries[0].LockFlags(), 0x08);
    EXPECT_TRUE(entries[0].IsLocked());
    EXPECT_EQ(zrfs::Le16(&entries[0].bytes[24]), 0x11);
    EXPECT_EQ(entries[1].LockFlags(), 0x04);
    // Flags 0x08 count as locked, while 0x04 do not.
    EXPECT_FALSE(entries[1].IsLocked());
    EXPECT_EQ(entries[10].Name(), "PICT0012AVI");  // table entry 11
    EXPECT_EQ(entries[10].ListIndex(), 10);
    EXPECT_TRUE(entries[10].IsLocked());  // lock-map bytes 20 and 21
    EXPECT_EQ(zrfs::Le16(&entries[10].bytes[24]), 0x33);
    EXPECT_EQ(entries[19].Name(), "PICT0100AVI");
    // List indices are renumbered without gaps after the skipped entries.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].ListIndex(), i);
}

TEST_F(QDiskSystemTest, WindowsOpenBySlotNameWithTheSlotGeometry) {
    CardImageBuilder builder;
    builder.StandardSlots(100);
    ASSERT_EQ(Mount(builder), 0);
    // Mark the first bytes of slot 2 so the window can be checked by content.
    const uint64_t base2 = builder.TableOffset() + (4099ull - 2) * 32768;
    // Slot 2 has cluster 4099, so its base is the table offset plus (4099 - 2) × 32768 =
    // 134250496.
    ASSERT_TRUE(CardImageBuilder::Poke(test::ProcessImagePath(0), base2, "RIFF-slot2", 10));

    QDiskFileIO a(&m_card), b(&m_card), c(&m_card);
    ASSERT_TRUE(a.Open("PICT0002", "rb"));
    EXPECT_EQ(a.WindowBase(), base2);
    // 0x8000000 is one slot, 4096 clusters of 32768 bytes.
    EXPECT_EQ(a.WindowSize(), 0x8000000u);
    ASSERT_TRUE(b.Open("PICT0002XYZ", "wb"));  // only eight characters decide
    EXPECT_EQ(b.WindowBase(), base2);
    EXPECT_FALSE(c.Open("pict0002", "rb"));
    // Names are case-sensitive and "a" is refused; failed opens register nothing, so the count
    // stays at two.
    EXPECT_FALSE(c.Open("PICT0002", "a"));
    EXPECT_EQ(m_card.OpenWindowCount(), 2u);
    // Only the "wb" window counts as a writer.
    EXPECT_EQ(m_card.WriterCount(), 1);

    char first[10];
    ASSERT_EQ(a.Read(first, 10), 10);
    EXPECT_EQ(std::string(first, 10), "RIFF-slot2");
    b.Seek(5, 0);
    // b reads slot 2 through its own position, after the first five bytes.
    ASSERT_EQ(b.Read(first, 5), 5);
    EXPECT_EQ(std::string(first, 5), "slot2");
    EXPECT_EQ(a.Tell(), 10);  // independent positions

    b.Close();
    EXPECT_EQ(m_card.OpenWindowCount(), 1u);
    // Closing b unregisters it and drops the writer count, while a stays open.
    EXPECT_EQ(m_card.WriterCount(), 0);
    EXPECT_TRUE(a.IsOpen());
}

TEST_F(QDiskSystemTest, UnmountClosesWindowsAndMountingAnotherCardDoesToo) {
    CardImageBuilder builder;
    builder.StandardSlots(4);
    ASSERT_EQ(Mount(builder, 0), 0);
    QDiskFileIO window(&m_card);
    ASSERT_TRUE(window.Open("PICT0001", "rb"));
    ASSERT_EQ(Mount(builder, 1), 0);  // a second card replaces the first
    // Mounting another image closes the windows open on the first.
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(m_card.OpenWindowCount(), 0u);
    ASSERT_TRUE(window.Open("PICT0003", "rb"));
    m_card.CloseAll();
    EXPECT_FALSE(window.IsOpen());
    EXPECT_FALSE(m_card.IsMounted());
    EXPECT_FALSE(m_card.MonitorRunning());
    EXPECT_EQ(m_card.GetEntryList().size(), 4u);  // kept until the next load
    EXPECT_FALSE(window.Open("PICT0001", "rb"));  // no card
}

TEST_F(QDiskSystemTest, DestroyingAWindowUnregistersIt) {
    CardImageBuilder builder;
    builder.StandardSlots(2);
    ASSERT_EQ(Mount(builder), 0);
    {
        QDiskFileIO window(&m_card);
        ASSERT_TRUE(window.Open("PICT0001", "rb"));
        EXPECT_EQ(m_card.OpenWindowCount(), 1u);
    }
    // Leaving the scope destroys the open window without Close, and the card's count still falls
    // to 0.
    EXPECT_EQ(m_card.OpenWindowCount(), 0u);
}

TEST_F(QDiskSystemTest, RemovalIsReportedOnceAndCloseAllReturns) {
    for (const bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "image deleted" : "image truncated");
        CardImageBuilder builder;
        builder.StandardSlots(2);
        ASSERT_EQ(Mount(builder), 0);
        std::atomic<int> calls{0};
        std::atomic<int> value{0};
        // The callback runs on the monitor's thread, hence the atomics.
        m_card.SetRemovalCallback([&](int v) {
            value = v;
            ++calls;
        });
        const std::string path = test::ProcessImagePath(0);
        // Both a deleted image and one truncated to 0 bytes must be noticed, reported once with
        // value 1, and stop the monitor.
        if (deleteIt)
            std::filesystem::remove(path);
        else
            ASSERT_EQ(::truncate(path.c_str(), 0), 0);
        const uint64_t start = TickCountMs();
        while (calls == 0 && TickCountMs() - start < 4000) SleepMs(20);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(value, 1);
        SleepMs(1800);  // a second probe period: still only one report
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(m_card.MonitorRunning());
        m_card.CloseAll();
        // The callback is cleared because it refers to locals of this iteration.
        m_card.SetRemovalCallback(nullptr);
    }
}

}  // namespace
}  // namespace zr
