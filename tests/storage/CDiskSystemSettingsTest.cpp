/*
 * Tests the MD5 helper and the password, time zone, device-settings and firmware writes of
 * CDiskSystem against a disk image that the MaintenanceTest fixture builds and formats for each
 * test. Each test reads the 512-byte settings sector straight from the image file to check what
 * was stored. ChangedOutsideSettings or ChangedRanges confirms that no byte outside that sector
 * moved. WriteLimit and ScopedFault make opens or writes fail, so return codes and an unchanged
 * image can be checked after each refusal.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "MaintenanceFixture.h"
#include "platform/FaultInjection.h"
#include "storage/CDiskSystem.h"
#include "storage/CFirmwareImage.h"
#include "storage/CSettingsSector.h"
#include "storage/Cmd5Capi.h"
#include "storage/ZrfsLayout.h"
#include "support/ImageDiff.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::ReadBytes;

// Each case pairs a text with its expected DigestA result and, where given, its DigestW result; a
// null w skips the two-byte check.
TEST(Cmd5Capi, DigestsMatchKnownMd5Values) {
    const struct {
        const char* text;
        const char* a;
        const char* w;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f00b204e9800998ecf8427e"},
        // The two-byte form hashes only the first N bytes: "1\0" "2\0" for "1234".
        {"1234", "81dc9bdb52d04dc20036dbd8313ed055", "08985faab9f27113eef8adfc2200ac27"},
        {"0000", "4a7d1ed414474e4033ac29ccb8653d9b", "7cee495091e11ff9560d3d0165133322"},
        {"caf\xc3\xa9", "961f50f6282239d09e48f812c1ca7276", nullptr},  // é as one byte
    };
    // The text is streamed after each expectation so a failing case can be told apart in the
    // output.
    for (const auto& c : cases) {
        EXPECT_EQ(Cmd5Capi::DigestA(c.text), c.a) << c.text;
        if (c.w) {
            EXPECT_EQ(Cmd5Capi::DigestW(c.text), c.w) << c.text;
        }
    }
}

class CDiskSystemSettingsTest : public test::MaintenanceTest {
  protected:
    // Every test starts from a fresh image of kExampleSectors formatted by FormatCard, so no card
    // state carries over between tests.
    void SetUp() override {
        m_image = MakeImage(kExampleSectors);
        FormatCard();
    }
    // The settings sector lies a fixed distance past the slot volume start kZrfs; Settings,
    // PutDigest and ChangedOutsideSettings all depend on this offset.
    uint64_t SettingsOffset() const { return kZrfs + 983040 + 9216; }
    std::vector<uint8_t> Settings() const { return ReadBytes(m_image, SettingsOffset(), 512); }
    // Plants a stored password by writing the first 32 bytes of digest straight into the sector,
    // without going through CDiskSystem; digest must hold at least 32 bytes, as a hex MD5 does.
    void PutDigest(const std::string& digest) {
        int fd = ::open(m_image.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, digest.data(), 32, static_cast<off_t>(SettingsOffset())), 32);
        ::close(fd);
    }
    // What an operation changed, outside the settings sector.
    template <typename Op>
    std::string ChangedOutsideSettings(Op op) {
        // Snapshots the image before op runs, then reports the changed ranges that fall outside
        // [SettingsOffset, SettingsOffset + 512); an empty string means only the settings sector
        // changed.
        test::TempDir dir;
        const std::string before = dir.File("before.img");
        EXPECT_TRUE(test::CopySparse(m_image, before));
        op();
        return test::OutsideAllowed(test::ChangedRanges(before, m_image),
                                    {{SettingsOffset(), SettingsOffset() + 512}});
    }

    std::string m_image;
    CDiskSystem m_disk;
};

// With no digest stored, CheckPassword returns 0 for any text, including the empty one.
TEST_F(CDiskSystemSettingsTest, CardWithoutPasswordAcceptsAnything) {
    EXPECT_EQ(m_disk.CheckPassword(Drive(), ""), 0);
    EXPECT_EQ(m_disk.CheckPassword(Drive(), "4711"), 0);
}

TEST_F(CDiskSystemSettingsTest, SetCheckChangeAndClearPassword) {
    std::string outside =
        ChangedOutsideSettings([&] { EXPECT_EQ(m_disk.SetPassword(Drive(), "", "1234"), 0); });
    EXPECT_EQ(outside, "");
    const auto s = Settings();
    EXPECT_EQ(std::string(s.begin(), s.begin() + 32), Cmd5Capi::DigestA("1234"));
    EXPECT_EQ(s[40], 0x55) << "the rest of the sector is kept";

    EXPECT_EQ(m_disk.CheckPassword(Drive(), "1234"), 0);
    // Any other text gives -4, including the empty string and "12345", which only starts with the
    // right password.
    for (const char* wrong : {"1235", "0000", "", "12345"})
        EXPECT_EQ(m_disk.CheckPassword(Drive(), wrong), -4) << wrong;

    // When a password is set, an empty old password gives -2 and a wrong old password gives -3.
    EXPECT_EQ(m_disk.SetPassword(Drive(), "", "9999"), -2);
    EXPECT_EQ(m_disk.SetPassword(Drive(), "1111", "9999"), -3);
    EXPECT_EQ(m_disk.CheckPassword(Drive(), "1234"), 0) << "refusals leave the password";

    EXPECT_EQ(m_disk.SetPassword(Drive(), "1234", "0000"), 0);
    EXPECT_EQ(m_disk.CheckPassword(Drive(), "0000"), 0);
    // Setting an empty new password zeroes the 32 digest bytes, and a zeroed digest makes
    // CheckPassword accept anything again.
    EXPECT_EQ(m_disk.SetPassword(Drive(), "0000", ""), 0);
    const auto cleared = Settings();
    EXPECT_EQ(std::vector<uint8_t>(cleared.begin(), cleared.begin() + 32),
              std::vector<uint8_t>(32, 0));
    EXPECT_EQ(m_disk.CheckPassword(Drive(), "anything"), 0);
}

// A digest stored in the two-byte form matches both in the check and as the old password in
// SetPassword, but the new digest is written in the DigestA form.
TEST_F(CDiskSystemSettingsTest, TheTwoByteDigestFormIsAccepted) {
    PutDigest(Cmd5Capi::DigestW("1234"));
    EXPECT_EQ(m_disk.CheckPassword(Drive(), "1234"), 0);
    EXPECT_EQ(m_disk.CheckPassword(Drive(), "9234"), -4);
    EXPECT_EQ(m_disk.SetPassword(Drive(), "1234", "5678"), 0);
    const auto s = Settings();
    EXPECT_EQ(std::string(s.begin(), s.begin() + 32), Cmd5Capi::DigestA("5678"));
}

// When the stored digest is DigestA(""), an empty old password counts as matching it, so
// SetPassword returns 0 and not -2.
TEST_F(CDiskSystemSettingsTest, EmptyOldPasswordMatchesTheDigestOfNothing) {
    PutDigest(Cmd5Capi::DigestA(""));
    EXPECT_EQ(m_disk.SetPassword(Drive(), "", "1234"), 0);
}

TEST_F(CDiskSystemSettingsTest, FailedWriteAndMissingCard) {
    {
        // Inside this scope SetPassword reports -12; once the limit ends, the card still has no
        // password.
        test::WriteLimit limit(kZrfs);  // every write into the slot volume fails
        EXPECT_EQ(m_disk.SetPassword(Drive(), "", "1234"), -12);
    }
    EXPECT_EQ(m_disk.CheckPassword(Drive(), "1"), 0) << "nothing was stored";
    // A drive that is not there, "Y:\\", or an empty drive string gives -1.
    EXPECT_EQ(m_disk.SetPassword("Y:\\", "", "1234"), -1);
    EXPECT_EQ(m_disk.CheckPassword("Y:\\", "1234"), -1);
    EXPECT_EQ(m_disk.SetPassword("", "", "1234"), -1);
}

// No right to the card at all (volume and disk refused) or only to read it:
// the check tells lack of rights apart from a missing card.
TEST_F(CDiskSystemSettingsTest, CheckTellsAccessDeniedFromAMissingCard) {
    // The lambdas capture this copy to compare against the path that each open is made on.
    const std::string image = m_image;
    {
        // EACCES on both read and write opens makes CheckPassword return -13, kept apart from the
        // -1 for a missing drive checked below.
        ScopedFault denied([&](FaultInjection::Op op, const std::string& path, uint64_t) {
            const bool open =
                op == FaultInjection::Op::OpenRead || op == FaultInjection::Op::OpenWrite;
            return open && std::filesystem::equivalent(path, image) ? EACCES : 0;
        });
        EXPECT_EQ(m_disk.CheckPassword(Drive(), ""), -13);
    }
    {
        // With only write opens refused, the check can still read the sector and returns 0.
        ScopedFault readOnly([&](FaultInjection::Op op, const std::string& path, uint64_t) {
            return op == FaultInjection::Op::OpenWrite && std::filesystem::equivalent(path, image)
                       ? EACCES
                       : 0;
        });
        EXPECT_EQ(m_disk.CheckPassword(Drive(), ""), 0) << "a readable card passes the check";
    }
    EXPECT_EQ(m_disk.CheckPassword("Y:\\", ""), -1);
}

// A card of 2 GiB or less opens for reading (it must play: the check only
// reads); writing its settings is still refused.
TEST_F(CDiskSystemSettingsTest, SmallCardPassesTheCheckButTakesNoSettings) {
    // The new image replaces the formatted one; the check passes on it, but SetTimeZone returns
    // -1.
    MakeImage(4194304, 1);
    EXPECT_EQ(m_disk.CheckPassword(Drive(), "1234"), 0);
    EXPECT_EQ(m_disk.SetTimeZone(Drive(), 1), -1);
}

TEST_F(CDiskSystemSettingsTest, TimeZoneIsStoredOnceAsSignedByte) {
    // The zone is returned as the stored unsigned byte: -5 is stored as 0xFB and returned as 251
    // (256 - 5).
    std::string outside =
        ChangedOutsideSettings([&] { EXPECT_EQ(m_disk.SetTimeZone(Drive(), -5), 251); });
    EXPECT_EQ(outside, "");
    auto s = Settings();
    EXPECT_EQ(s[40], 0x55);
    // Byte 41 holds the zone, while byte 40 keeps its 0x55.
    EXPECT_EQ(s[41], 0xFB);
    {
        // The same zone again writes nothing: with writes failing it still succeeds.
        test::WriteLimit limit(kZrfs);
        // Repeating -5 while writes fail still returns 251, whereas 3 needs a write and gets -1.
        EXPECT_EQ(m_disk.SetTimeZone(Drive(), -5), 251);
        EXPECT_EQ(m_disk.SetTimeZone(Drive(), 3), -1);
    }
    // A positive zone is stored and returned as itself: 12 gives 12.
    EXPECT_EQ(m_disk.SetTimeZone(Drive(), 12), 12);
    EXPECT_EQ(Settings()[41], 12);
}

TEST_F(CDiskSystemSettingsTest, DeviceSettingsBytes) {
    // Non-zero markers make every byte that the call clears, sets or keeps visible.
    test::PutMarkers(m_image, {SettingsOffset()});  // non-zero everywhere in the sector
    const auto before = Settings();
    std::string outside = ChangedOutsideSettings(
        [&] { EXPECT_EQ(m_disk.SetDeviceSettings(Drive(), 0, 1, 1, 0, 5, 6, 20), 0); });
    EXPECT_EQ(outside, "");
    const auto s = Settings();
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 32),
              std::vector<uint8_t>(before.begin(), before.begin() + 32));
    // Bytes 32 to 38 are zeroed, while the digest bytes 0 to 31, bytes 40 and 41 and the tail from
    // byte 49 keep their markers.
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 32, s.begin() + 39), std::vector<uint8_t>(7, 0));
    EXPECT_EQ(s[39], 1);  // PAL
    EXPECT_EQ(s[40], before[40]);
    EXPECT_EQ(s[41], before[41]);
    EXPECT_EQ(s[42], 1);  // 720P
    EXPECT_EQ(s[43], 0);  // 15 frames/s
    EXPECT_EQ(s[44], 0);  // microphone on
    EXPECT_EQ(s[45], 5);
    EXPECT_EQ(s[46], 6);
    EXPECT_EQ(s[47], 20);
    EXPECT_EQ(s[48], 0x55);
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 49, s.end()),
              std::vector<uint8_t>(before.begin() + 49, before.end()));

    // Reversing the flags flips each byte, and ReadSettings decodes them back: byte 43 = 1 reads
    // as 30 fps, byte 44 = 1 as microphone off.
    EXPECT_EQ(m_disk.SetDeviceSettings(Drive(), 1, 0, 0, 1, 1, 1, 1), 0);
    const auto t = Settings();
    EXPECT_EQ(t[39], 0);
    EXPECT_EQ(t[42], 0);
    EXPECT_EQ(t[43], 1);
    EXPECT_EQ(t[44], 1);
    CSettingsSector read;
    ASSERT_EQ(m_disk.ReadSettings(Drive(), read), 0);
    EXPECT_TRUE(read.SettingsValid());
    EXPECT_FALSE(read.Is720p());
    EXPECT_TRUE(read.Is30Fps());
    EXPECT_FALSE(read.MicrophoneOn());
    EXPECT_FALSE(read.IsPal());
}

TEST_F(CDiskSystemSettingsTest, PcCardIsNeverWrittenAsIfItHadASettingsSector) {
    // After RemoveFormat each settings call returns -1, and the image stays byte-for-byte the
    // same.
    ASSERT_TRUE(m_disk.RemoveFormat(Drive(), nullptr, nullptr));
    test::TempDir dir;
    const std::string before = dir.File("before.img");
    ASSERT_TRUE(test::CopySparse(m_image, before));
    EXPECT_EQ(m_disk.SetTimeZone(Drive(), 2), -1);
    EXPECT_EQ(m_disk.SetPassword(Drive(), "", "1234"), -1);
    EXPECT_EQ(m_disk.SetDeviceSettings(Drive(), 0, 0, 0, 0, 1, 1, 1), -1);
    EXPECT_TRUE(test::ChangedRanges(before, m_image).empty());
}

// A damaged slot volume boot record points the settings sector into the FAT
// area, a recording or past the card: every settings write and the firmware
// upload refuse it, name the reason, and leave the whole image as it was.
TEST_F(CDiskSystemSettingsTest, ADamagedSlotVolumeIsRefusedBeforeAnyWrite) {
    // Each case overwrites boot record bytes at an offset with values that leave the layout out of
    // range.
    struct Field {
        const char* name;
        uint32_t offset;  // in the boot record at 128 MiB
        std::vector<uint8_t> bytes;
    };
    const std::vector<Field> damage = {
        {"reserved sectors 0", 14, {0x00, 0x00}},
        {"reserved sectors 0xFFFF", 14, {0xFF, 0xFF}},
        {"255 FATs", 16, {0xFF}},
        {"huge FAT", 36, {0xFF, 0xFF, 0x0F, 0x00}},
        {"cluster size 0", 13, {0x00}},
        {"volume of 100 sectors", 32, {100, 0, 0, 0}},
    };
    std::vector<uint8_t> firmware(700000);
    // Patterned firmware carrying its own body sum at byte 4092, so the sums passed to
    // UploadFirmware agree with the image.
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<uint8_t>(i * 7 + 1);
    zrfs::PutLe32(&firmware[4092], CFirmwareImage::BodySum(firmware));
    test::TempDir dir;
    const std::string pristine = dir.File("pristine.img");
    ASSERT_TRUE(test::CopySparse(m_image, pristine));
    for (const Field& f : damage) {
        SCOPED_TRACE(f.name);
        // Each case restores the pristine copy, so damage from earlier cases never adds up.
        ASSERT_TRUE(test::CopySparse(pristine, m_image));
        const int fd = ::open(m_image.c_str(), O_WRONLY);
        ASSERT_EQ(
            ::pwrite(fd, f.bytes.data(), f.bytes.size(), static_cast<off_t>(kZrfs + f.offset)),
            static_cast<ssize_t>(f.bytes.size()));
        ::close(fd);
        const std::string before = dir.File("before.img");
        ASSERT_TRUE(test::CopySparse(m_image, before));
        EXPECT_EQ(m_disk.SetTimeZone(Drive(), 5), -1);
        // After a refusal LayoutProblem holds a reason, and it is checked again after the upload.
        EXPECT_FALSE(m_disk.LayoutProblem().empty());
        EXPECT_EQ(m_disk.SetPassword(Drive(), "", "1234"), -1);
        EXPECT_EQ(m_disk.SetDeviceSettings(Drive(), 0, 0, 1, 0, 3, 3, 3), -1);
        EXPECT_EQ(m_disk.UploadFirmware(
                      Drive(), firmware.data(), static_cast<uint32_t>(firmware.size()),
                      CFirmwareImage::WholeSum(firmware), CFirmwareImage::BodySum(firmware), 0),
                  -7);
        EXPECT_FALSE(m_disk.LayoutProblem().empty());
        EXPECT_TRUE(test::ChangedRanges(before, m_image).empty());
    }
}

// A firmware upload that fails half-way leaves the area's header blank (no
// firmware waiting), never a valid-looking header over a truncated image.
TEST_F(CDiskSystemSettingsTest, AFirmwareUploadCutShortLeavesNoValidHeader) {
    std::vector<uint8_t> firmware(700416);
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<uint8_t>(i * 3 + 1);
    zrfs::PutLe32(&firmware[4092], CFirmwareImage::BodySum(firmware));
    zrfs::PutLe32(&firmware[688632], 1);  // goes to area A
    const uint64_t area = zrfs::kFirmwareAreaA;
    {
        ScopedFault io([&](FaultInjection::Op op, const std::string&, uint64_t offset) {
            // Every write at or past area + 512 + 3 * 102400 = area + 307712 fails with EIO, that
            // is past the header sector and three 102400-byte spans, so the upload stops part-way
            // and returns -1.
            return op == FaultInjection::Op::Write && offset >= area + 512 + 3 * 102400 ? EIO : 0;
        });
        EXPECT_EQ(m_disk.UploadFirmware(
                      Drive(), firmware.data(), static_cast<uint32_t>(firmware.size()),
                      CFirmwareImage::WholeSum(firmware), CFirmwareImage::BodySum(firmware), 0),
                  -1);
    }
    // An all-0xFF header sector means no firmware is waiting in the area.
    EXPECT_EQ(ReadBytes(m_image, area, 512), std::vector<uint8_t>(512, 0xFF));
    // Without the fault the header is written, after the image.
    ASSERT_EQ(m_disk.UploadFirmware(
                  Drive(), firmware.data(), static_cast<uint32_t>(firmware.size()),
                  CFirmwareImage::WholeSum(firmware), CFirmwareImage::BodySum(firmware), 0),
              0);
    // A completed upload stores the image length, 700416, little-endian at offset 4 of the header.
    EXPECT_EQ(zrfs::Le32(ReadBytes(m_image, area + 4, 4).data()), 700416u);
}

}  // namespace
}  // namespace zr
