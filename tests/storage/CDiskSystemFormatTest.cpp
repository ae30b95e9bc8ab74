/*
 * Tests how CDiskSystem formats a card image into the recorder layout and restores it to a plain
 * PC FAT32 volume. Results are read back raw at byte offsets and through QDiskSystem, and through
 * mtools or fsck.fat when they are installed. Most tests use the MaintenanceTest fixture, which
 * makes an image of a given sector count and exposes it as a drive. The worked example size ties
 * boot fields, table offset, slot count and FAT chains to concrete numbers. Diffs against a sparse
 * copy, fault injection and stop flags check that each operation writes only its own sectors,
 * stays marked while unfinished and never leaves an unnoticed half-built card.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "MaintenanceFixture.h"
#include "platform/FaultInjection.h"
#include "storage/CDiskSystem.h"
#include "storage/CHeaderTemplate.h"
#include "storage/CardOpener.h"
#include "storage/QDiskSystem.h"
#include "storage/ZrfsLayout.h"
#include "support/HeaderVolumeCopy.h"
#include "support/ImageDiff.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::ByteRange;
using test::ReadBytes;
using zrfs::Le16;
using zrfs::Le32;

uint32_t U32At(const std::string& path, uint64_t offset) {
    const auto b = ReadBytes(path, offset, 4);
    // A short read gives a sentinel instead of 0, so reading past the image's end cannot pass a
    // check for a free FAT entry.
    return b.size() == 4 ? Le32(b.data()) : 0xDEADBEEF;
}

test::ProcessResult Mtools(const std::vector<std::string>& args) {
    // Runs an mtools command through env with MTOOLS_SKIP_CHECK=1 set, which makes mtools skip its
    // sanity checks on the image.
    std::vector<std::string> argv = {"/usr/bin/env", "MTOOLS_SKIP_CHECK=1"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProcess(argv);
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on every run, so written and read-back content can be
    // compared exactly.
    std::mt19937 gen(seed);
    std::vector<uint8_t> data(size);
    for (auto& b : data) b = static_cast<uint8_t>(gen());
    return data;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    // The temporary stream is closed and flushed at the end of the statement, before the file is
    // used.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

// One row gives a sector count, whether GetGeometry accepts it, and the sectors per track, heads
// and cylinders expected when it does.
struct GeometryCase {
    uint64_t n;
    bool accepted;
    uint16_t sectorsPerTrack, heads, cylinders;
};

TEST(CDiskSystemGeometry, TableRowsAndRefusals) {
    // Cylinders are n divided by sectors per track times heads, rounded down. 4096 sectors fit 16
    // × 2 × 128 exactly; 4097 switches to 4 heads and 64 cylinders; 1048576 / (63 × 16) gives
    // 1040. 134217728 is the largest accepted count, and refused counts leave the outputs
    // unchecked.
    const GeometryCase cases[] = {
        {4096, true, 16, 2, 128},        {4097, true, 16, 4, 64},
        {1048576, true, 63, 16, 1040},   {8388608, true, 63, 132, 1008},
        {8126464, true, 63, 132, 977},   {15261696, true, 32, 128, 3726},
        {15523840, true, 32, 128, 3790}, {134217728, true, 32, 128, 32768},
        {134217729, false, 0, 0, 0},     {uint64_t{1} << 32, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint16_t spt = 0, heads = 0, cylinders = 0;
        EXPECT_EQ(CDiskSystem::GetGeometry(c.n, spt, heads, cylinders), c.accepted) << c.n;
        if (!c.accepted) continue;
        EXPECT_EQ(spt, c.sectorsPerTrack) << c.n;
        EXPECT_EQ(heads, c.heads) << c.n;
        EXPECT_EQ(cylinders, c.cylinders) << c.n;
    }
}

class CDiskSystemFormatTest : public test::MaintenanceTest {};

TEST_F(CDiskSystemFormatTest, SlotVolumeOfTheWorkedExample) {
    const std::string image = MakeImage(kExampleSectors);
    CDiskSystem disk;
    ASSERT_TRUE(disk.OpenDevice(DiskNumber(), DiskAccess::ReadWrite));
    // CreateVolume with kKindZrfs lays the slot volume at kZrfs in the image, so every raw read
    // below adds that offset.
    ASSERT_TRUE(disk.CreateVolume(kExampleSectors, CDiskSystem::kKindZrfs, nullptr, nullptr));
    const auto boot = ReadBytes(image, kZrfs, 512);
    EXPECT_EQ(boot[0], 0xE9);
    EXPECT_EQ(Le16(&boot[11]), 512);
    // The example's boot sector has 512-byte sectors, 64 sectors per cluster (32 KiB clusters), 56
    // reserved sectors, one FAT of 1864 sectors and the root at cluster 2.
    EXPECT_EQ(boot[13], 64);
    EXPECT_EQ(Le16(&boot[14]), 56);  // reserved sectors
    EXPECT_EQ(boot[16], 1);
    EXPECT_EQ(Le16(&boot[24]), 32);
    EXPECT_EQ(Le16(&boot[26]), 128);
    // The volume holds 15261696 sectors, which is the card's 15523840 less 262144.
    EXPECT_EQ(Le32(&boot[32]), 15261696u);
    EXPECT_EQ(Le32(&boot[36]), 1864u);
    EXPECT_EQ(Le32(&boot[44]), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&boot[82]), 8), "ZRFS    ");
    EXPECT_EQ(Le16(&boot[510]), 0xAA55);
    EXPECT_EQ(ReadBytes(image, kZrfs + 6 * 512, 512), boot);  // backup boot sector
    EXPECT_EQ(U32At(image, kZrfs + 512), 0x41615252u);        // FSInfo
    EXPECT_EQ(U32At(image, kZrfs + 56 * 512), 0x0FFFFFF8u);   // FAT entry 0

    // BuildSlotTable returns the root's byte offset within the volume even when it writes nothing.
    // 983040 = (56 + 1864) × 512, the start of the data area, which is cluster 2.
    EXPECT_EQ(disk.BuildSlotTable(kExampleSectors, false), 983040u);
    EXPECT_EQ(U32At(image, kZrfs + 983040), 0u) << "no table without the create flag";
    ASSERT_EQ(disk.BuildSlotTable(kExampleSectors, true), 983040u);
    EXPECT_EQ(disk.LastSlotCount(), 58u);

    const uint64_t table = kZrfs + 983040;
    const auto entries = ReadBytes(image, table, 59 * 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&entries[0]), 11), "PICT0001AVI");
    // Slot 58's entry has attribute 0x20 and a first cluster split into a high word at byte 20 and
    // a low word at byte 26. Its size is 0x8000000 bytes, 4096 clusters of 32 KiB. Slot n starts
    // at cluster 3 + 4096(n - 1), which is 233475 for n = 58.
    const uint8_t* last = &entries[57 * 32];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last), 11), "PICT0058AVI");
    EXPECT_EQ(last[11], 0x20);
    EXPECT_EQ(uint32_t{Le16(last + 20)} << 16 | Le16(last + 26), 233475u);
    EXPECT_EQ(Le32(last + 28), 0x8000000u);
    EXPECT_EQ(entries[58 * 32], 0) << "the table ends after slot 58";

    // 8704 bytes into the table sits a ZR record holding the slot volume's sector count, ending in
    // 0xAA 0x55.
    const auto info = ReadBytes(image, table + 8704, 8);
    EXPECT_EQ(info[0], 'Z');
    EXPECT_EQ(info[1], 'R');
    EXPECT_EQ(Le32(&info[2]), 15523840u - 0x40000u);
    EXPECT_EQ(info[6], 0xAA);
    EXPECT_EQ(info[7], 0x55);

    // Slot chains: 4096 clusters each, ending in an end-of-chain mark.
    const uint64_t fat = kZrfs + 56 * 512;
    // Cluster 3 starts slot 1 and links to 4. Slot 1 ends at 4098 (3 + 4095), slot 2 starts at
    // 4099, and the entry after slot 58's last cluster is free.
    EXPECT_EQ(U32At(image, fat + 3 * 4), 4u);
    EXPECT_EQ(U32At(image, fat + 4097 * 4), 4098u);
    EXPECT_EQ(U32At(image, fat + 4098 * 4), 0x0FFFFFFFu);
    EXPECT_EQ(U32At(image, fat + 4099 * 4), 4100u);
    EXPECT_EQ(U32At(image, fat + (233475 + 4095) * 4), 0x0FFFFFFFu);
    EXPECT_EQ(U32At(image, fat + (233475 + 4096) * 4), 0u);
}

struct SlotCase {
    uint64_t sectors;
    uint32_t slots;
};

TEST_F(CDiskSystemFormatTest, SlotCountsAndTheLimitOf256) {
    // The slot count grows with card size, and the largest card here stops at 256 slots.
    const SlotCase cases[] = {{62333952, 236}, {67108864, 254}, {134217728, 256}};
    for (const auto& c : cases) {
        const std::string image = MakeImage(c.sectors);
        FormatCard();
        CDiskSystem disk;
        ASSERT_TRUE(disk.OpenDevice(DiskNumber(), DiskAccess::ReadWrite));
        // With the create flag off, BuildSlotTable only returns the table's offset, d, for the
        // reads below.
        const uint32_t d = disk.BuildSlotTable(c.sectors, false);
        ASSERT_NE(d, 0u);
        QDiskSystem card;
        ASSERT_EQ(card.Init(m_letter), 0) << c.sectors;
        EXPECT_EQ(card.GetEntryList().size(), c.slots) << c.sectors;
        card.CloseAll();
        // Nothing beyond 256 entries: the lock map stays clear and the FAT
        // holds no chain after the last slot.
        const auto lockMap = ReadBytes(image, kZrfs + d + 8192, 512);
        // The lock map lies 8192 bytes into the table. Slot k ends at cluster 2 + 4096k, so the
        // entry after the last slot's end must be free.
        EXPECT_EQ(lockMap, std::vector<uint8_t>(512, 0)) << c.sectors;
        const auto boot = ReadBytes(image, kZrfs, 512);
        // The FAT's place is read from the reserved-sector count in this image's boot sector
        // rather than assumed to be 56.
        const uint64_t fat = kZrfs + Le16(&boot[14]) * 512ull;
        EXPECT_EQ(U32At(image, fat + (2 + 4096ull * c.slots) * 4), 0x0FFFFFFFu);
        EXPECT_EQ(U32At(image, fat + (3 + 4096ull * c.slots) * 4), 0u) << c.sectors;
    }
}

TEST_F(CDiskSystemFormatTest, FormatProgressTemplateSettingsAndMount) {
    const std::string image = MakeImage(kExampleSectors);
    // The POSIX zone XST-8 is eight hours east of UTC, so the settings sector below must store 8.
    test::ZoneOverride zone("XST-8");
    CDiskSystem disk;
    disk.SetProgramPath("");
    const auto header = CHeaderTemplate::Build();
    std::vector<int> progress;
    int32_t code = 1;
    ASSERT_TRUE(disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()),
                            test::RecordProgress, &progress, code));
    EXPECT_EQ(code, 0);

    std::vector<int> expected = {5};
    // Progress reports 5 at the start, one value per slot spread over 93 points, then 100. Slot i
    // reports 5 + i × 93 / 58 truncated: slot 2 gives 8 and slot 57 gives 96.
    for (int i = 0; i < 58; ++i) expected.push_back(static_cast<int>(5 + i * 93.0 / 58));
    expected.push_back(100);
    EXPECT_EQ(progress, expected);
    ASSERT_GE(progress.size(), 7u);
    EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 7),
              (std::vector<int>{5, 5, 6, 8, 9, 11, 13}));
    EXPECT_EQ(progress[progress.size() - 2], 96);

    // The template as it stands, but TotSec32 holds the card's whole count.
    auto written = header;
    const uint8_t wholeCard[4] = {0x00, 0xE0, 0xEC, 0x00};  // 15523840
    std::copy(wholeCard, wholeCard + 4, written.begin() + 32);
    EXPECT_EQ(ReadBytes(image, 0, header.size()), written);
    EXPECT_EQ(ReadBytes(image, 32, 4), std::vector<uint8_t>(wholeCard, wholeCard + 4));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[43]), 11), "ZRFSFATDISK");
    // A PC's FAT driver caps the volume at the 7678 clusters its FATs address.
    EXPECT_EQ(test::KernelCappedSectors(ReadBytes(image, 0, 512).data()), 96u + 7678 * 32);
    // The settings sector lies 9216 bytes past the table. Only bytes 40 and 41 are set, to 0x55
    // and the zone's whole hours.
    const auto settings = ReadBytes(image, kZrfs + 983040 + 9216, 512);
    EXPECT_EQ(settings[40], 0x55);
    EXPECT_EQ(settings[41], 8);
    EXPECT_EQ(std::count(settings.begin(), settings.end(), 0), 510);
    // Both firmware header sectors are filled with 0xFF.
    EXPECT_EQ(ReadBytes(image, 0x7800000, 512), std::vector<uint8_t>(512, 0xFF));
    EXPECT_EQ(ReadBytes(image, 0x7D00000, 512), std::vector<uint8_t>(512, 0xFF));

    QDiskSystem card;
    ASSERT_EQ(card.Init(m_letter), 0);
    const auto entries = card.GetEntryList();
    ASSERT_EQ(entries.size(), 58u);
    EXPECT_EQ(entries[57].Name(), "PICT0058AVI");
    EXPECT_EQ(entries[57].FirstCluster(), 233475u);
    EXPECT_FALSE(entries[0].IsLocked());
    card.CloseAll();
}

TEST_F(CDiskSystemFormatTest, TimeZoneIsTruncatedToWholeHours) {
    const struct {
        const char* tz;
        int8_t hours;
    } cases[] = {{"IST-5:30", 5}, {"NST+3:30", -3}, {"UTC0", 0}, {"XST+11", -11}};
    for (const auto& c : cases) {
        test::ZoneOverride zone(c.tz);
        EXPECT_EQ(CDiskSystem::PcTimeZoneHours(), c.hours) << c.tz;
    }
    const std::string image = MakeImage(kExampleSectors);
    test::ZoneOverride zone("NST+3:30");
    FormatCard();
    // -3 stored as a signed byte reads 0xFD.
    EXPECT_EQ(ReadBytes(image, kZrfs + 983040 + 9216 + 41, 1)[0], 0xFD);
}

TEST_F(CDiskSystemFormatTest, SmallCardIsRefusedWithoutWriting) {
    // A 4194304-sector card is too small: Format fails with -8 before any write, so the image
    // gains no data extents. A drive that is not the fixture's fails with -1.
    const std::string image = MakeImage(4194304);
    CDiskSystem disk;
    disk.SetProgramPath("");
    const auto header = CHeaderTemplate::Build();
    int32_t code = 0;
    EXPECT_FALSE(disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()), nullptr,
                             nullptr, code));
    EXPECT_EQ(code, -8);
    EXPECT_TRUE(test::DataExtents(image).empty());
    EXPECT_FALSE(disk.Format("Y:\\", header.data(), static_cast<uint32_t>(header.size()), nullptr,
                             nullptr, code));
    EXPECT_EQ(code, -1);
}

TEST_F(CDiskSystemFormatTest, FormatChangesOnlyItsOwnSectors) {
    const std::string image = MakeImage(kExampleSectors);
    test::TempDir dir;
    const std::string program = dir.File("player");
    WriteFile(program, RandomBytes(40000, 1));  // three 16 KiB clusters

    // fatEnd, the end of the FAT at (56 + 1864) sectors into the volume, is the same place as
    // table. So the boot-to-FAT range and the root cluster range meet.
    const uint64_t d = 983040, table = kZrfs + d, fatEnd = kZrfs + (56 + 1864) * 512ull;
    std::vector<ByteRange> allowed = {
        {0, 49152},                    // header template
        {49152, 49152 + 3 * 16384},    // program clusters
        {0x7800000, 0x7800000 + 512},  // firmware headers
        {0x7D00000, 0x7D00000 + 512},
        {kZrfs, fatEnd},         // boot, reserved area and FAT
        {table, table + 32768},  // root cluster
    };
    // Markers sit just outside each allowed range, at every MiB of the first 136 and around each
    // slot's first sector. A stray write near any of these areas changes a marker and shows up in
    // the diff.
    std::vector<uint64_t> markers = {49152 + 3 * 16384,
                                     0x7800000 + 512,
                                     0x7800000 - 512,
                                     0x7D00000 + 512,
                                     fatEnd,
                                     table + 32768,
                                     kZrfs - 512,
                                     kExampleSectors * 512 - 512};
    for (uint64_t mib = 0; mib < 136; ++mib) markers.push_back(mib << 20);
    for (uint64_t n = 0; n < 58; ++n) {
        // The root is cluster 2 at table, so slot n + 1, which starts at cluster 3 + 4096n, lies
        // (1 + 4096n) clusters of 32 KiB after it. Only its first 512 bytes may change.
        const uint64_t slot = table + (1 + 4096 * n) * 32768;
        allowed.push_back({slot, slot + 512});
        markers.push_back(slot);
        markers.push_back(slot + 512);
    }
    ASSERT_TRUE(test::PutMarkers(image, markers));
    const std::string before = dir.File("before.img");
    ASSERT_TRUE(test::CopySparse(image, before));

    CDiskSystem disk;
    disk.SetProgramPath(program);
    const auto header = CHeaderTemplate::Build();
    int32_t code = 1;
    ASSERT_TRUE(disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()), nullptr,
                            nullptr, code));
    const auto changed = test::ChangedRanges(before, image);
    EXPECT_FALSE(changed.empty());
    // Every changed range must fall inside an allowed one; an empty string means none fall
    // outside.
    EXPECT_EQ(test::OutsideAllowed(changed, allowed), "");
    // Each slot's first sector was cleared.
    EXPECT_EQ(ReadBytes(image, table + (1 + 4096 * 57) * 32768ull, 512),
              std::vector<uint8_t>(512, 0));
}

TEST_F(CDiskSystemFormatTest, ProgramCopyReadsBackThroughMtools) {
    if (!test::HaveTool("mdir") || !test::HaveTool("mcopy")) GTEST_SKIP() << "mtools missing";
    test::TempDir dir;
    const struct {
        const char* name;
        size_t size;
    } cases[] = {{"zurizo-player", 3000001}, {"PLAYER.BIN", 16384}, {"empty.txt", 0}};
    for (const auto& c : cases) {
        const std::string image = MakeImage(kExampleSectors);
        const std::string program = dir.File(c.name);
        const auto bytes = RandomBytes(c.size, 7);
        WriteFile(program, bytes);
        CDiskSystem disk;
        disk.SetProgramPath(program);
        const auto header = CHeaderTemplate::Build();
        int32_t code = 1;
        ASSERT_TRUE(disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()),
                                nullptr, nullptr, code));
        // mtools reads the volume through a copy capped as the kernel caps it.
        const std::string volume = dir.File("volume.img");
        // Each case makes a fresh image, so the file listed below is the only one on the volume.
        ASSERT_TRUE(test::CopyHeaderVolumeAsKernelSeesIt(image, volume));
        const auto listing = Mtools({"mdir", "-i", volume, "::"});
        ASSERT_EQ(listing.exitCode, 0) << listing.err;
        EXPECT_NE(listing.out.find("RI_VODA"), std::string::npos) << listing.out;
        const auto bare = Mtools({"mdir", "-b", "-i", volume, "::"});
        // The -b listing must show just this one file, under the name it was written with.
        EXPECT_EQ(bare.out, std::string("::/") + c.name + "\n") << bare.err;
        const std::string back = dir.File(std::string("back-") + c.name);
        // -n lets mcopy overwrite the local file without asking.
        const auto copy = Mtools({"mcopy", "-n", "-i", volume, std::string("::") + c.name, back});
        ASSERT_EQ(copy.exitCode, 0) << copy.err;
        EXPECT_EQ(ReadBytes(back, 0, c.size), bytes) << c.name;
        EXPECT_EQ(std::filesystem::file_size(back), c.size);
    }
}

TEST_F(CDiskSystemFormatTest, ProgramTooLargeForTheHeaderVolumeIsRefusedFirst) {
    const std::string image = MakeImage(kExampleSectors);
    test::TempDir dir;
    const std::string program = dir.File("huge");
    {
        std::ofstream out(program, std::ios::binary);
        out.seekp(7677ll * 16384);  // one byte more than the volume's clusters hold
        out.put('x');
    }
    CDiskSystem disk;
    disk.SetProgramPath(program);
    const auto header = CHeaderTemplate::Build();
    int32_t code = 0;
    EXPECT_FALSE(disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()), nullptr,
                             nullptr, code));
    // The refusal comes before any write, so the image still holds no data.
    EXPECT_TRUE(test::DataExtents(image).empty());
}

TEST_F(CDiskSystemFormatTest, RestoredCardOfTheWorkedExample) {
    const std::string image = MakeImage(kExampleSectors);
    FormatCard();
    test::TempDir dir;
    // The restored PC volume ends after 14 reserved sectors, two FATs of 15161 sectors and the
    // 8-sector root cluster.
    const uint64_t pcEnd = (14 + 2 * 15161 + 8) * 512ull;
    // The markers sit at the PC volume's end, just before its last cluster and deep inside the old
    // slot volume. Only bytes below pcEnd may change.
    ASSERT_TRUE(test::PutMarkers(image, {pcEnd, pcEnd - 512 - 32768, kZrfs + 512 * 2000}));
    const std::string before = dir.File("before.img");
    ASSERT_TRUE(test::CopySparse(image, before));

    CDiskSystem disk;
    std::vector<int> progress;
    ASSERT_TRUE(disk.RemoveFormat(Drive(), test::RecordProgress, &progress));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    // The last steps climb from below 100 to 100, so progress does not sit at 100 while writes
    // remain.
    EXPECT_LT(progress[progress.size() - 3], 100);

    const auto boot = ReadBytes(image, 0, 512);
    EXPECT_EQ(Le32(&boot[32]), 15523840u);
    EXPECT_EQ(Le32(&boot[36]), 15161u);
    EXPECT_EQ(Le16(&boot[14]), 14);
    EXPECT_EQ(boot[13], 8);
    EXPECT_EQ(boot[16], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&boot[82]), 8), "FAT32   ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&boot[71]), 11), "NO NAME    ");
    EXPECT_EQ(test::OutsideAllowed(test::ChangedRanges(before, image), {{0, pcEnd}}), "");

    QDiskSystem card;
    EXPECT_EQ(card.Init(m_letter), -5) << "a PC card is no recorder card";
    card.CloseAll();

    if (test::HaveTool("fsck.fat")) {
        const auto fsck = test::RunProcess({"fsck.fat", "-n", image});
        EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
    }
    if (test::HaveTool("mcopy")) {
        const std::string file = dir.File("notes.bin");
        const auto bytes = RandomBytes(100000, 3);
        WriteFile(file, bytes);
        ASSERT_EQ(Mtools({"mcopy", "-i", image, file, "::NOTES.BIN"}).exitCode, 0);
        const std::string back = dir.File("back.bin");
        ASSERT_EQ(Mtools({"mcopy", "-n", "-i", image, "::NOTES.BIN", back}).exitCode, 0);
        EXPECT_EQ(ReadBytes(back, 0, bytes.size()), bytes);
        if (test::HaveTool("fsck.fat")) {
            const auto fsck = test::RunProcess({"fsck.fat", "-n", image});
            EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
        }
    }
}

TEST_F(CDiskSystemFormatTest, ImageHelperMakesAMountableCard) {
    const std::string path = test::ProcessImagePath(1);
    int32_t code = 1;
    // An 8 GiB image made and formatted in one call must mount with 62 slots.
    ASSERT_TRUE(CDiskSystem::CreateFormattedImage(path, 8ull << 30, code));
    EXPECT_EQ(code, 0);
    QDiskSystem card;
    ASSERT_EQ(card.Init(test::RegisterProcessImage(1)), 0);
    EXPECT_EQ(card.GetEntryList().size(), 62u);
    card.CloseAll();
}

// A format cut short at any of its stages (an I/O error standing in for a
// pulled card or a signal) leaves a card that says so when it is opened,
// never one that looks freshly formatted and empty; formatting it again
// gives a card that mounts.
TEST_F(CDiskSystemFormatTest, AnInterruptedFormatIsMarkedUntilItsLastWrite) {
    const std::string image = MakeImage(kExampleSectors);
    const auto header = CHeaderTemplate::Build();
    const uint64_t failAt[] = {kZrfs,                  // the slot volume
                               kZrfs + 983040 + 9216,  // the settings sector
                               zrfs::kFirmwareAreaB};  // the firmware headers
    for (const uint64_t offset : failAt) {
        SCOPED_TRACE(offset);
        CDiskSystem disk;
        disk.SetProgramPath("");
        int32_t code = 0;
        {
            // Any write that lands exactly at the chosen offset fails with EIO, and all other I/O
            // proceeds.
            ScopedFault io([&](FaultInjection::Op op, const std::string&, uint64_t at) {
                return op == FaultInjection::Op::Write && at == offset ? EIO : 0;
            });
            EXPECT_FALSE(disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()),
                                     nullptr, nullptr, code));
        }
        QDiskSystem card;
        // Whichever stage failed, the card must mount as an unfinished format, and CardOpener must
        // give it the format-did-not-finish text.
        const int32_t mounted = card.Init(m_letter);
        card.CloseAll();
        EXPECT_EQ(mounted, QDiskSystem::kUnfinishedFormat);
        const CardOpenResult result = CardOpener::FromMount(mounted);
        EXPECT_EQ(result, CardOpenResult::UnfinishedFormat);
        EXPECT_EQ(CardOpener::MessageFor(result).textId, CardOpener::kFormatDidNotFinishText);
    }
    CDiskSystem disk;
    disk.SetProgramPath("");
    int32_t code = 0;
    ASSERT_TRUE(disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()), nullptr,
                            nullptr, code));
    QDiskSystem card;
    EXPECT_EQ(card.Init(m_letter), 0);
    card.CloseAll();
    // The finished card's boot sector is the template's, signature and all.
    const auto sector0 = ReadBytes(image, 0, 512);
    EXPECT_EQ(std::string(sector0.begin() + 3, sector0.begin() + 11), "MARDOVEK");
    // IsUnfinishedFormat reads the mark from sector 0 alone, and a completed format leaves it
    // clear.
    EXPECT_FALSE(CDiskSystem::IsUnfinishedFormat(sector0.data()));
}

// A stop request (Ctrl+C or SIGTERM on the command line) stops a format that
// has not written yet, leaving the card as it was; one that comes after the
// first write does not stop it, and the card ends formatted and mounts.
TEST_F(CDiskSystemFormatTest, AStopBeforeTheFirstWriteLeavesTheCardAsItWas) {
    const auto header = CHeaderTemplate::Build();
    struct Case {
        const char* name;
        bool stopAtOnce;
        int stopAtPercent;  // set the flag when the progress reaches it (0: never)
        bool formatted;
    } cases[] = {{"stop before the format starts", true, 0, false},
                 {"stop as the writing is about to start", false, 5, false},
                 {"stop after the first writes", false, 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = MakeImage(kExampleSectors);
        struct Stop {
            std::atomic<bool> flag{false};
            int atPercent = 0;
        } stop;
        // With stopAtOnce the flag is raised before Format starts. Otherwise the progress callback
        // raises it once the reported percent reaches atPercent.
        stop.flag.store(c.stopAtOnce);
        stop.atPercent = c.stopAtPercent;
        CDiskSystem disk;
        disk.SetProgramPath("");
        disk.SetStopRequest(&stop.flag);
        int32_t code = 0;
        const bool done = disk.Format(
            Drive(), header.data(), static_cast<uint32_t>(header.size()),
            [](void* user, int percent) {
                // Format hands the callback the user pointer it was given, here &stop.
                auto* s = static_cast<Stop*>(user);
                if (s->atPercent != 0 && percent >= s->atPercent) s->flag.store(true);
            },
            &stop, code);
        EXPECT_EQ(done, c.formatted);
        QDiskSystem card;
        const int32_t mounted = card.Init(m_letter);
        card.CloseAll();
        if (c.formatted) {
            EXPECT_EQ(mounted, 0);
        } else {
            // A stop before writing reports kStoppedBeforeWriting, and the image still holds no
            // data.
            EXPECT_EQ(code, CDiskSystem::kStoppedBeforeWriting);
            EXPECT_TRUE(test::DataExtents(image).empty());
        }
    }
}

// A restore whose writing fails half-way (an I/O error at its second or third
// write) says so with the system's error, and the new boot sector, written
// last, is not there: the card is never a valid-looking but half-built PC
// volume. When the first write fails the card is as it was and says so.
TEST_F(CDiskSystemFormatTest, ARestoreThatFailsHalfWaySaysSoAndWritesNoBootSector) {
    // Write number n of the restore fails with EIO, counting every write, so case 1 fails the very
    // first.
    for (const int failingWrite : {1, 2, 3}) {
        SCOPED_TRACE(failingWrite);
        const std::string image = MakeImage(kExampleSectors);
        FormatCard();
        CDiskSystem disk;
        int writes = 0;
        bool ok = true;
        {
            ScopedFault io([&](FaultInjection::Op op, const std::string&, uint64_t) {
                if (op != FaultInjection::Op::Write) return 0;
                return ++writes == failingWrite ? EIO : 0;
            });
            ok = disk.RemoveFormat(Drive(), nullptr, nullptr);
        }
        EXPECT_FALSE(ok);
        // Only a failure after the first write leaves the card half-written.
        EXPECT_EQ(disk.LeftHalfWritten(), failingWrite > 1);
        EXPECT_EQ(disk.FailureError(), EIO);
        // The reason the toolbox shows says what the card holds now.
        const std::string& reason = disk.FailureReason();
        EXPECT_NE(reason.find("writing the PC volume"), std::string::npos) << reason;
        EXPECT_EQ(reason.find("half-written") != std::string::npos, failingWrite > 1) << reason;
        EXPECT_EQ(reason.find("nothing was changed") != std::string::npos, failingWrite == 1)
            << reason;
        const auto boot = ReadBytes(image, 0, 512);
        // After a later failure sector 0 no longer carries the boot signature, so the card cannot
        // look like a finished volume. After a first-write failure it still has one.
        EXPECT_EQ(Le16(&boot[510]) == zrfs::kBootSignature, failingWrite == 1);
    }
    // A refusal before writing is no half-written card.
    MakeImage(4096);
    // A 4096-sector image is refused before any write, and that refusal is not reported as
    // half-written.
    CDiskSystem small;
    EXPECT_FALSE(small.RemoveFormat(Drive(), nullptr, nullptr));
    EXPECT_FALSE(small.LeftHalfWritten());
}

// What each open outcome tells the user: a protected card asks for its
// password and a wrong one is the wrong-password text, never "not formatted";
// a card whose format was cut short is told so, not called unformatted.
TEST(CardOpenMessage, OnlyACardOutsideTheLayoutIsCalledNotFormatted) {
    // Each result maps to one text id, and only WrongPassword asks for the password. Unreadable
    // and CardNotFound share a text, and so do the three layout failures.
    const struct {
        CardOpenResult result;
        int32_t text;
        bool askPassword;
    } cases[] = {
        {CardOpenResult::Opened, 0, false},
        {CardOpenResult::WrongPassword, 321, true},
        {CardOpenResult::AccessDenied, 357, false},
        {CardOpenResult::CardTooSmall, 332, false},
        {CardOpenResult::CardNotFound, 314, false},
        {CardOpenResult::Unreadable, 314, false},
        {CardOpenResult::UnknownFileSystem, 301, false},
        {CardOpenResult::NotRecorderCard, 301, false},
        {CardOpenResult::TableUnreadable, 301, false},
        {CardOpenResult::UnfinishedFormat, 761, false},  // "the format did not finish"
    };
    for (const auto& c : cases) {
        const CardOpenMessage m = CardOpener::MessageFor(c.result);
        EXPECT_EQ(m.textId, c.text) << static_cast<int>(c.result);
        EXPECT_EQ(m.askPassword, c.askPassword) << static_cast<int>(c.result);
    }
    EXPECT_EQ(CardOpener::FromPasswordCheck(-4), CardOpenResult::WrongPassword);
}

// What an open that ended tells, in the window and on the command line: a
// card without recordings has "no video data", the open at start-up tells only
// a refused access, and the other failures carry their result's message.
TEST(CardOpenMessage, AnEndedOpenIsToldByOneRule) {
    using R = CardOpenResult;
    // At start-up only refused access gets a text, and every other ending there stays silent with
    // 0. Elsewhere an opened card without recordings, or CardNotFound from the mount, shows 302.
    // The same result from the password check shows 314 instead.
    const struct {
        const char* what;
        CardOpenOutcome outcome;
        int32_t fileCount;
        bool atStartUp;
        int32_t text;
        bool playable;
    } cases[] = {
        {"opened with recordings", {R::Opened, false, 0}, 3, false, 0, true},
        {"opened with recordings at start-up", {R::Opened, false, 0}, 3, true, 0, true},
        {"opened without recordings", {R::Opened, false, 0}, 0, false, 302, false},
        {"opened without recordings at start-up", {R::Opened, false, 0}, 0, true, 0, false},
        {"the mount found no recordings", {R::CardNotFound, false, -7}, 0, false, 302, false},
        {"the mount found no recordings at start-up",
         {R::CardNotFound, false, -7},
         0,
         true,
         0,
         false},
        {"a refused password check says no video data never",
         {R::CardNotFound, true, -7},
         0,
         false,
         314,
         false},
        {"access denied at the password check", {R::AccessDenied, true, -13}, 0, false, 357, false},
        {"access denied at start-up", {R::AccessDenied, true, -13}, 0, true, 357, false},
        {"access denied at the mount at start-up",
         {R::AccessDenied, false, -8},
         0,
         true,
         357,
         false},
        {"a wrong password", {R::WrongPassword, true, -4}, 0, false, 321, false},
        {"a wrong password at start-up", {R::WrongPassword, true, -4}, 0, true, 0, false},
        {"a card too small", {R::CardTooSmall, true, -8}, 0, false, 332, false},
        {"a card that cannot be opened", {R::CardNotFound, false, -1}, 0, false, 314, false},
        {"sector 0 unreadable", {R::Unreadable, false, -3}, 0, false, 314, false},
        {"no recorder card", {R::NotRecorderCard, false, -5}, 0, false, 301, false},
        {"no recorder card at start-up", {R::NotRecorderCard, false, -5}, 0, true, 0, false},
        {"an unfinished format", {R::UnfinishedFormat, false, -9}, 0, false, 761, false},
        {"an unfinished format at start-up", {R::UnfinishedFormat, false, -9}, 0, true, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CardOpener::MessageFor(c.outcome, c.fileCount, c.atStartUp).textId, c.text)
            << c.what;
        // Playable holds only for an Opened outcome with at least one recording.
        EXPECT_EQ(CardOpener::Playable(c.outcome, c.fileCount), c.playable) << c.what;
    }
    // A wrong password asks for it again, as the result's own message does.
    EXPECT_TRUE(CardOpener::MessageFor({R::WrongPassword, true, -4}, 0, false).askPassword);
}

}  // namespace
}  // namespace zr
