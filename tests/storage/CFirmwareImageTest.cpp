/*
 * Tests the firmware checksums, file size limits, validity rule, area choice and piece layout,
 * then uploads to a formatted image. MakeFirmware builds images whose stored body sum matches. The
 * upload tests snapshot the sparse image, upload and compare the two. Only the header sector and
 * the padded 102400-byte pieces inside the chosen area, plus one settings sector, may change, and
 * a refusal must leave the image untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "MaintenanceFixture.h"
#include "storage/CDiskSystem.h"
#include "storage/CFirmwareImage.h"
#include "storage/ZrfsLayout.h"
#include "support/ImageDiff.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::ByteRange;
using test::ReadBytes;

// The automatic areas start 120 MiB and 125 MiB into the card; an upload must end by 0x8000000,
// that is 128 MiB.
constexpr uint64_t kAreaA = 0x7800000;
constexpr uint64_t kAreaB = 0x7D00000;

// A valid image: patterned bytes, the body sum stored at 4092, and the byte
// at 688632 chosen to pick the area.
std::vector<uint8_t> MakeFirmware(size_t size, bool areaA) {
    std::vector<uint8_t> image(size);
    // The pattern shifts every 512 bytes, so a sector written at the wrong offset shows up in a
    // comparison.
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 9) + 1);
    // Images ending at or before 688632 get no area byte and so go to area B; up to four bytes are
    // set, fewer if the image ends sooner.
    if (size > 688632)
        std::memset(&image[688632], areaA ? 0x11 : 0, std::min<size_t>(4, size - 688632));
    // The sum is stored after filling; offset 4092 lies before the body at 4096, so storing it
    // does not change the sum.
    zrfs::PutLe32(&image[4092], CFirmwareImage::BodySum(image));
    return image;
}

TEST(CFirmwareImage, WordSums) {
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    // Bytes pair into little-endian 16-bit words, and an odd last byte counts alone: 0x0201 + 0x03
    // = 0x0204.
    EXPECT_EQ(CFirmwareImage::FirmwareSum(odd, 3), 0x0204u);
    const uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The sum is not folded to 16 bits: two 0xFFFF words and the lone 0xFF add up to 0x200FD.
    EXPECT_EQ(CFirmwareImage::FirmwareSum(ff, 5), 0xFFFFu * 2 + 0xFF);
    std::vector<uint8_t> image(700000, 0);
    image[4095] = 9;    // outside the body
    image[4096] = 1;    // first body word
    image[655359] = 2;  // last body byte (high byte of the last word)
    image[655360] = 5;  // beyond the body
    // The body covers bytes 4096 to 655359: byte 4096 is a low byte (1) and byte 655359 a high
    // byte (2 << 8 = 0x200).
    EXPECT_EQ(CFirmwareImage::BodySum(image), 1u + 0x200u);
    // The whole sum also takes byte 4095 as the high byte of the word at 4094 (9 * 256) and byte
    // 655360 as a low byte (5).
    EXPECT_EQ(CFirmwareImage::WholeSum(image), 9u * 256 + 1 + 0x200 + 5);
}

TEST(CFirmwareImage, FileSizeLimits) {
    test::TempDir dir;
    const struct {
        uint64_t size;
        int32_t result;
    } cases[] = {{655359, -5}, {655360, 0}, {8388096, 0}, {8388097, -5}, {0, -5}};
    for (const auto& c : cases) {
        const std::string path = dir.File("fw" + std::to_string(c.size));
        std::ofstream(path).close();
        std::filesystem::resize_file(path, c.size);
        std::vector<uint8_t> data;
        EXPECT_EQ(CFirmwareImage::LoadFile(path, data), c.result) << c.size;
        if (c.result == 0) {
            EXPECT_EQ(data.size(), c.size);
        }
    }
    std::vector<uint8_t> data;
    EXPECT_EQ(CFirmwareImage::LoadFile(dir.File("missing"), data), -1);
}

TEST(CFirmwareImage, ValidityAreaAndPieces) {
    auto image = MakeFirmware(700000, true);
    const uint32_t body = CFirmwareImage::BodySum(image);
    EXPECT_TRUE(CFirmwareImage::IsValid(image.data(), image.size(), body));
    image[5000] ^= 0xFF;
    // Byte 5000 lies in the body, so the recomputed sum no longer matches the one stored at 4092.
    EXPECT_FALSE(
        CFirmwareImage::IsValid(image.data(), image.size(), CFirmwareImage::BodySum(image)));
    std::memcpy(image.data(), "ZRBOOT", 6);
    // With the boot loader tag at the start the sum check is skipped, so even a sum of 0 passes.
    EXPECT_TRUE(CFirmwareImage::IsValid(image.data(), image.size(), 0));

    EXPECT_EQ(CFirmwareImage::AutomaticArea(MakeFirmware(700416, true).data(), 700416), kAreaA);
    EXPECT_EQ(CFirmwareImage::AutomaticArea(MakeFirmware(700416, false).data(), 700416), kAreaB);
    // At exactly 688632 bytes the area byte would lie past the end, so the automatic choice is
    // area B.
    EXPECT_EQ(CFirmwareImage::AutomaticArea(MakeFirmware(688632, true).data(), 688632), kAreaB);

    // Pieces are 102400 bytes: 700416 bytes need 6.84 pieces, rounded up to 7.
    EXPECT_EQ(CFirmwareImage::PieceCount(700416), 7u);
    EXPECT_EQ(CFirmwareImage::PieceCount(7 * 102400), 8u);  // one further piece of zeros
    // The header holds the whole sum and the size rounded up to 512 (700001 becomes 700416); its
    // other 504 bytes are zero.
    const auto header = CFirmwareImage::BuildHeader(0x12345678, 700001);
    EXPECT_EQ(zrfs::Le32(header.data()), 0x12345678u);
    EXPECT_EQ(zrfs::Le32(header.data() + 4), 700416u);
    EXPECT_EQ(std::count(header.begin() + 8, header.end(), 0), 504);
}

class UploadFirmwareTest : public test::MaintenanceTest {
  protected:
    void SetUp() override {
        m_image = MakeImage(kExampleSectors);
        FormatCard();
    }
    int32_t Upload(const std::vector<uint8_t>& fw, uint32_t mib = 0) {
        // Passes both sums the way a caller would; mib 0 lets the image pick its area, otherwise
        // the area starts mib MiB into the card.
        return m_disk.UploadFirmware(Drive(), fw.data(), static_cast<uint32_t>(fw.size()),
                                     CFirmwareImage::WholeSum(fw), CFirmwareImage::BodySum(fw),
                                     mib);
    }
    std::string Snapshot() {
        const std::string before = m_dir.File("before.img");
        EXPECT_TRUE(test::CopySparse(m_image, before));
        return before;
    }
    // The one sector outside the firmware area that an upload may change.
    static constexpr uint64_t kSettings = 0x8000000 + 983040 + 9216;

    test::TempDir m_dir;
    std::string m_image;
    CDiskSystem m_disk;
};

TEST_F(UploadFirmwareTest, ImageGoesToAreaAInPaddedPieces) {
    const auto fw = MakeFirmware(700416, true);
    // The area spans a header sector plus seven whole pieces.
    const uint64_t end = kAreaA + 512 + 7 * 102400;
    // Markers go just past the image data, in the last sector, just past the area and just before
    // it.
    ASSERT_TRUE(test::PutMarkers(m_image, {kAreaA + 512 + 700416, end - 512, end, kAreaA - 512}));
    const std::string before = Snapshot();
    test::ZoneOverride zone("XST-2");
    ASSERT_EQ(Upload(fw), 0);
    EXPECT_EQ(m_disk.LastFirmwareArea(), kAreaA);
    const auto header = ReadBytes(m_image, kAreaA, 512);
    EXPECT_EQ(zrfs::Le32(header.data()), CFirmwareImage::WholeSum(fw));
    EXPECT_EQ(zrfs::Le32(header.data() + 4), 700416u);
    EXPECT_EQ(ReadBytes(m_image, kAreaA + 512, fw.size()), fw);
    // The last piece holds 86016 image bytes, then zeros up to its end.
    EXPECT_EQ(ReadBytes(m_image, kAreaA + 512 + 700416, end - (kAreaA + 512 + 700416)),
              std::vector<uint8_t>(end - (kAreaA + 512 + 700416), 0));
    // The markers at end and kAreaA - 512 lie outside the allowed ranges, so this also shows
    // nothing was written past either end.
    EXPECT_EQ(test::OutsideAllowed(test::ChangedRanges(before, m_image),
                                   {{kAreaA, end}, {kSettings, kSettings + 512}}),
              "");
    EXPECT_EQ(ReadBytes(m_image, kSettings + 40, 2), (std::vector<uint8_t>{0x55, 2}));
}

TEST_F(UploadFirmwareTest, ExactMultipleOfAPieceGetsOneFurtherPiece) {
    const auto fw = MakeFirmware(7 * 102400, false);
    // 7 * 102400 bytes fill seven pieces exactly, so an eighth piece of zeros follows.
    const uint64_t end = kAreaB + 512 + 8 * 102400;
    ASSERT_TRUE(test::PutMarkers(m_image, {end - 512, end}));
    const std::string before = Snapshot();
    ASSERT_EQ(Upload(fw), 0);
    EXPECT_EQ(m_disk.LastFirmwareArea(), kAreaB);
    EXPECT_EQ(ReadBytes(m_image, end - 102400, 102400), std::vector<uint8_t>(102400, 0));
    EXPECT_EQ(test::OutsideAllowed(test::ChangedRanges(before, m_image),
                                   {{kAreaB, end}, {kSettings, kSettings + 512}}),
              "");
}

TEST_F(UploadFirmwareTest, RefusalsChangeNothing) {
    auto invalid = MakeFirmware(700000, true);
    // Flipping a bit of the stored sum at 4092 makes the image invalid.
    invalid[4092] ^= 1;
    const std::vector<uint8_t> tooFarA = MakeFirmware(8294400, true);  // 82 pieces reach 128 MiB
    const std::vector<uint8_t> tooFarB = MakeFirmware(3 * 1048576, false);  // the same from area B
    const std::string before = Snapshot();
    EXPECT_EQ(Upload(invalid), -5);
    EXPECT_EQ(Upload(tooFarA), -5);
    EXPECT_EQ(Upload(tooFarB), -5);
    // A chosen area at 128 MiB leaves no room below the limit.
    EXPECT_EQ(Upload(MakeFirmware(700000, true), 128), -5);
    EXPECT_TRUE(test::ChangedRanges(before, m_image).empty());

    // One byte less needs 81 pieces: 0x7800000 + 512 + 81 * 102400 = 134124032, within 0x8000000.
    const auto largestA = MakeFirmware(8294399, true);
    ASSERT_EQ(Upload(largestA), 0);
    EXPECT_EQ(test::OutsideAllowed(test::ChangedRanges(before, m_image),
                                   {{kAreaA, 0x8000000}, {kSettings, kSettings + 512}}),
              "");
}

TEST_F(UploadFirmwareTest, BootLoaderAndChosenArea) {
    auto loader = MakeFirmware(655360, false);
    std::memcpy(loader.data(), "ZRBOOT", 6);
    loader[4092] ^= 0x40;  // the check word does not matter for a boot loader
    ASSERT_EQ(Upload(loader), 0);
    // The loader's 655360 bytes end before 688632, so it has no area byte and goes to area B.
    EXPECT_EQ(m_disk.LastFirmwareArea(), kAreaB);
    EXPECT_EQ(ReadBytes(m_image, kAreaB + 512, 6),
              std::vector<uint8_t>(loader.begin(), loader.begin() + 6));
    ASSERT_EQ(Upload(MakeFirmware(700000, false), 100), 0);
    // An explicit mib places the area at mib << 20, here 100 MiB.
    EXPECT_EQ(m_disk.LastFirmwareArea(), 100ull << 20);
}

TEST_F(UploadFirmwareTest, CardNotInRecorderLayout) {
    // Once the format is removed the card is no longer in the recorder layout, and the upload is
    // refused with -7 before anything is written.
    ASSERT_TRUE(m_disk.RemoveFormat(Drive(), nullptr, nullptr));
    const std::string before = Snapshot();
    EXPECT_EQ(Upload(MakeFirmware(700000, true)), -7);
    EXPECT_TRUE(test::ChangedRanges(before, m_image).empty());
    // A drive letter other than the fixture's gives -1, even with a null image.
    EXPECT_EQ(m_disk.UploadFirmware("Y:\\", nullptr, 0, 0, 0, 0), -1);
}

}  // namespace
}  // namespace zr
