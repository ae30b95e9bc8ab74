/*
 * Tests FirmwarePreparation::Prepare, which reads a firmware file and either refuses it or returns
 * it padded, with its sums and target area. Also tests the tables that turn upload and
 * password-set codes into FirmwareResult or PasswordResult values, and those results into message
 * text ids. MakeFirmware builds synthetic images whose size, area byte and checksum can be varied.
 * WriteFile stores each image in a TempDir, so Prepare reads it from disk. Each table case runs
 * through the same assertions, tagged with its name or code in failure output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "storage/CFirmwareImage.h"
#include "storage/FirmwarePreparation.h"
#include "storage/PasswordResult.h"
#include "storage/ZrfsLayout.h"
#include "support/TempDir.h"

namespace zr {
namespace {

// Which defect MakeFirmware puts into an image: none, a wrong body sum, or the boot-loader mark.
enum class Fault { None, BadSum, BootLoader };

// Patterned bytes, the body sum at 4092 (wrong with BadSum), the area byte at
// 688632 and, for a boot loader, its "ZRBOOT" mark.
std::vector<uint8_t> MakeFirmware(size_t size, bool areaA, Fault fault) {
    std::vector<uint8_t> image(size);
    // Byte i is i*7 + (i >> 9) + 1, so byte 0 is 1, and the i >> 9 term shifts the pattern in each
    // 512-byte block; a misplaced byte changes the comparisons and sums.
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 9) + 1);
    // Only images longer than 688632 bytes get the area byte, and min clips the four-byte fill to
    // the bytes that remain.
    if (size > 688632)
        std::memset(&image[688632], areaA ? 0x11 : 0, std::min<size_t>(4, size - 688632));
    // The mark is written before the sum is computed, so the stored sum covers it.
    if (fault == Fault::BootLoader) std::memcpy(image.data(), "ZRBOOT", 6);
    // Images shorter than 4096 bytes have no room for the sum at 4092.
    if (size >= 4096) {
        const uint32_t sum = CFirmwareImage::BodySum(image);
        // BadSum stores sum + 1, which never equals the sum even when the addition wraps to 0.
        zrfs::PutLe32(&image[4092], fault == Fault::None ? sum : sum + 1);
    }
    return image;
}

std::string WriteFile(const test::TempDir& dir, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File("fw.bin");
    // trunc makes each case replace the previous case's file, since every case uses the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(FirmwarePreparation, ChecksEveryFileTheSameWay) {
    const struct {
        const char* name;
        size_t size;
        bool areaA;
        Fault fault;
        // Limits come in pairs one byte apart: 655360 is accepted and 655359 refused, and the
        // upper limit depends on the area byte, 8294399 for area A against 3071999 for area B.
        FirmwareResult result;
    } cases[] = {
        {"too small", 655359, false, Fault::None, FirmwareResult::NotValidFile},
        {"smallest", 655360, false, Fault::None, FirmwareResult::Uploaded},
        {"too large", 8388097, false, Fault::None, FirmwareResult::NotValidFile},
        {"largest for area A", 8294399, true, Fault::None, FirmwareResult::Uploaded},
        {"too large for area A", 8294400, true, Fault::None, FirmwareResult::NotValidFile},
        {"largest for area B", 3071999, false, Fault::None, FirmwareResult::Uploaded},
        {"too large for area B", 3072000, false, Fault::None, FirmwareResult::NotValidFile},
        {"area A", 700001, true, Fault::None, FirmwareResult::Uploaded},
        {"bad sum", 700000, false, Fault::BadSum, FirmwareResult::NotValidFile},
        {"boot loader with any sum", 700000, false, Fault::BootLoader, FirmwareResult::Uploaded},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = MakeFirmware(c.size, c.areaA, c.fault);
        const PreparedFirmware p = FirmwarePreparation::Prepare(WriteFile(dir, bytes));
        EXPECT_EQ(p.result, c.result) << c.name;
        // A refused file yields an empty image, so the padding checks below apply only to uploads.
        if (c.result != FirmwareResult::Uploaded) {
            EXPECT_TRUE(p.image.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(p.length, c.size) << c.name;
        // Padding reaches a whole number of 512-byte sectors with fewer than 512 extra bytes:
        // 655360 is already a multiple and gets none, while 700001 rounds up to 700416.
        EXPECT_EQ(p.image.size() % 512, 0u) << c.name;
        EXPECT_GE(p.image.size(), c.size) << c.name;
        EXPECT_LT(p.image.size(), c.size + 512) << c.name;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), p.image.begin())) << c.name;
        // The padding bytes must all be zero.
        EXPECT_TRUE(std::all_of(p.image.begin() + static_cast<ptrdiff_t>(c.size), p.image.end(),
                                [](uint8_t b) { return b == 0; }))
            << c.name;
        // Both sums must equal those computed over the unpadded file bytes.
        EXPECT_EQ(p.wholeSum, CFirmwareImage::WholeSum(bytes)) << c.name;
        EXPECT_EQ(p.bodySum, CFirmwareImage::BodySum(bytes)) << c.name;
        EXPECT_EQ(p.area, c.areaA ? zrfs::kFirmwareAreaA : zrfs::kFirmwareAreaB) << c.name;
    }
}

TEST(FirmwarePreparation, AMissingFileIsUnreadableNotInvalid) {
    test::TempDir dir;
    EXPECT_EQ(FirmwarePreparation::Prepare(dir.File("none.bin")).result,
              FirmwareResult::FileUnreadable);
    // A directory path is reported as unreadable, the same as a missing file.
    EXPECT_EQ(FirmwarePreparation::Prepare(dir.Path().string()).result,
              FirmwareResult::FileUnreadable);
}

TEST(FirmwarePreparation, UploadCodesAndTheirTexts) {
    const struct {
        int32_t code;
        FirmwareResult result;
        int32_t text;
    } cases[] = {
        {0, FirmwareResult::Uploaded, 312},     {-5, FirmwareResult::NotValidFile, 313},
        {-6, FirmwareResult::NoMemory, 315},    {-7, FirmwareResult::NotFormatted, 301},
        {-1, FirmwareResult::CardProblem, 314}, {-14, FirmwareResult::CardProblem, 314},
    };
    for (const auto& c : cases) {
        // Two different codes, -1 and -14, both map to CardProblem and share text 314.
        EXPECT_EQ(FirmwarePreparation::FromUpload(c.code), c.result) << c.code;
        EXPECT_EQ(FirmwarePreparation::MessageFor(c.result).textId, c.text) << c.code;
    }
    // FileUnreadable has a text of its own, although no upload code in the table produces it.
    EXPECT_EQ(FirmwarePreparation::MessageFor(FirmwareResult::FileUnreadable).textId, 355);
}

TEST(PasswordResults, SetCodesAndTheirTexts) {
    const struct {
        int32_t code;
        PasswordResult result;
        int32_t text;
        bool askPassword;
    } cases[] = {
        {0, PasswordResult::Set, 316, false},
        {-12, PasswordResult::CardLocked, 328, false},
        {-3, PasswordResult::OldPasswordWrong, 320, true},
        {-2, PasswordResult::OldPasswordMissing, 318, true},
        {-1, PasswordResult::CardProblem, 314, false},
        {-8, PasswordResult::CardProblem, 314, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordResults::FromSet(c.code), c.result) << c.code;
        const CardResultMessage m = PasswordResults::MessageFor(c.result);
        EXPECT_EQ(m.textId, c.text) << c.code;
        // Among these cases, only the two old-password failures ask for the password again.
        EXPECT_EQ(m.askPassword, c.askPassword) << c.code;
    }
}

}  // namespace
}  // namespace zr
