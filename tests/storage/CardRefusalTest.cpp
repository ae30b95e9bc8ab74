// Refusals come before the first unmount and the first write: a card the
// layout cannot hold, a card whose file system stays mounted, a firmware
// image or card that is refused.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "MaintenanceFixture.h"
#include "platform/MountTable.h"
#include "storage/CDiskSystem.h"
#include "storage/CFirmwareImage.h"
#include "storage/CHeaderTemplate.h"
#include "storage/ZrfsLayout.h"
#include "support/CardImageBuilder.h"
#include "support/ImageDiff.h"
#include "support/TempDir.h"

namespace zr {
namespace {

// A mount table in which the card is mounted at /media/card; unmounting it
// fails with `error` (0: it succeeds). Records every unmount asked for.
class FakeMountTable : public MountTable {
  public:
    explicit FakeMountTable(int error) : m_error(error) { MountTable::Replace(this); }
    ~FakeMountTable() override { MountTable::Replace(nullptr); }

    std::vector<std::string> MountPointsOf(const std::string&, bool, dev_t) const override {
        return m_mounted ? std::vector<std::string>{"/media/card"} : std::vector<std::string>{};
    }
    int Unmount(const std::string& point) override {
        m_asked.push_back(point);
        if (m_error == 0) m_mounted = false;
        return m_error;
    }
    bool Mounted() const { return m_mounted; }
    const std::vector<std::string>& Asked() const { return m_asked; }

  private:
    int m_error;
    bool m_mounted = true;
    std::vector<std::string> m_asked;
};

std::vector<uint8_t> ValidFirmware(size_t size) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 5 + 3);
    zrfs::PutLe32(&image[4092], CFirmwareImage::BodySum(image));
    return image;
}

class CardRefusalTest : public test::MaintenanceTest {
  protected:
    // Formats with the program copy off.
    bool FormatWith(CDiskSystem& disk, int32_t& code) {
        disk.SetProgramPath("");
        const auto header = CHeaderTemplate::Build();
        return disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()), nullptr,
                           nullptr, code);
    }
    // The image's data after `op`, compared with a copy taken before.
    std::string ChangesMadeBy(const std::string& image, const std::function<void()>& op) {
        const std::string before = m_dir.File("before.img");
        EXPECT_TRUE(test::CopySparse(image, before));
        op();
        return test::OutsideAllowed(test::ChangedRanges(before, image), {});
    }

    test::TempDir m_dir;
};

TEST_F(CardRefusalTest, CardAboveTheLayoutLimitIsLeftByteForByte) {
    // A 128 GB card with its own (exFAT-like) boot region, backup boot region
    // and data: sectors 0, 6, 12, 24, the slot volume's place and the end.
    const uint64_t sectors = 250069680;
    const std::string image = MakeImage(sectors);
    const std::vector<uint64_t> markers = {0,
                                           6 * 512,
                                           12 * 512,
                                           24 * 512,
                                           95 * 512,
                                           0x7800000,
                                           0x8000000,
                                           0x8000000 + 512 * 7,
                                           (sectors - 1) * 512};
    ASSERT_TRUE(test::PutMarkers(image, markers));
    {
        FakeMountTable mounted(0);
        CDiskSystem disk;
        int32_t code = 0;
        EXPECT_EQ(ChangesMadeBy(image, [&] { EXPECT_FALSE(FormatWith(disk, code)); }), "");
        EXPECT_EQ(code, CDiskSystem::kCardTooLarge);
        EXPECT_EQ(disk.LastRefusal(), CDiskSystem::kCardTooLarge);
        EXPECT_EQ(ChangesMadeBy(
                      image, [&] { EXPECT_FALSE(disk.RemoveFormat(Drive(), nullptr, nullptr)); }),
                  "");
        EXPECT_EQ(disk.LastRefusal(), CDiskSystem::kCardTooLarge);
        // Nothing was even unmounted.
        EXPECT_TRUE(mounted.Asked().empty());
        EXPECT_TRUE(mounted.Mounted());
    }
}

TEST_F(CardRefusalTest, TheLayoutLimitLiesAtTheLastGeometryRow) {
    const struct {
        uint64_t sectors;
        bool formats;
    } cases[] = {
        {134479872, true},   // slot volume of exactly 134217728 sectors
        {134479873, false},  // one sector more
    };
    for (const auto& c : cases) {
        MakeImage(c.sectors);
        CDiskSystem disk;
        int32_t code = 1;
        EXPECT_EQ(FormatWith(disk, code), c.formats) << c.sectors;
        EXPECT_EQ(code, c.formats ? 0 : CDiskSystem::kCardTooLarge) << c.sectors;
    }
}

// Every operation that writes raw sectors refuses while a file system on the
// card cannot be unmounted (a file on it is open: EBUSY; no permission:
// EPERM), names the mount point and writes nothing.
TEST_F(CardRefusalTest, BusyFileSystemStopsEveryWritingOperation) {
    const std::string image = MakeImage(kExampleSectors);
    FormatCard();
    const auto firmware = ValidFirmware(700000);
    struct Case {
        const char* name;
        std::function<bool(CDiskSystem&)> refused;  // true when refused as in use
    };
    const std::string drive = Drive();
    const Case cases[] = {
        {"format",
         [&](CDiskSystem& d) {
             int32_t code = 0;
             return !FormatWith(d, code) && code == CDiskSystem::kCardInUse;
         }},
        {"restore", [&](CDiskSystem& d) { return !d.RemoveFormat(drive, nullptr, nullptr); }},
        {"password",
         [&](CDiskSystem& d) {
             return d.SetPassword(drive, "", "1234") == CDiskSystem::kCardInUse;
         }},
        {"time zone",
         [&](CDiskSystem& d) { return d.SetTimeZone(drive, 3) == CDiskSystem::kCardInUse; }},
        {"settings",
         [&](CDiskSystem& d) {
             return d.SetDeviceSettings(drive, 0, 0, 0, 0, 5, 5, 5) == CDiskSystem::kCardInUse;
         }},
        {"firmware",
         [&](CDiskSystem& d) {
             return d.UploadFirmware(drive, firmware.data(), static_cast<uint32_t>(firmware.size()),
                                     CFirmwareImage::WholeSum(firmware),
                                     CFirmwareImage::BodySum(firmware),
                                     0) == CDiskSystem::kCardInUse;
         }},
        {"speed test",
         [&](CDiskSystem& d) {
             return d.SpeedTest(drive, nullptr, nullptr) == CDiskSystem::kCardInUse;
         }},
    };
    for (int error : {EBUSY, EPERM}) {
        for (const Case& c : cases) {
            FakeMountTable busy(error);
            CDiskSystem disk;
            bool refused = false;
            EXPECT_EQ(ChangesMadeBy(image, [&] { refused = c.refused(disk); }), "") << c.name;
            EXPECT_TRUE(refused) << c.name << " errno " << error;
            EXPECT_EQ(disk.LastRefusal(), CDiskSystem::kCardInUse) << c.name;
            EXPECT_EQ(disk.BusyMountPoint(), "/media/card") << c.name;
        }
    }
    // Once the file system lets go, the same operation goes ahead.
    FakeMountTable released(0);
    CDiskSystem disk;
    EXPECT_EQ(disk.SetTimeZone(drive, 3), 3);
    EXPECT_FALSE(released.Mounted());
}

TEST_F(CardRefusalTest, RefusedFirmwareLeavesTheFileSystemMounted) {
    const std::string image = MakeImage(kExampleSectors);
    FormatCard();
    auto invalid = ValidFirmware(700000);
    invalid[5000] ^= 0xFF;  // the body no longer matches its sum at 4092
    const auto valid = ValidFirmware(700000);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* image;
        bool restoreFirst;  // the card holds a PC volume, not the recorder's layout
        int32_t result;
    } cases[] = {
        {"invalid image", &invalid, false, -5},
        {"card not in the layout", &valid, true, -7},
    };
    for (const auto& c : cases) {
        if (c.restoreFirst) {
            CDiskSystem restorer;
            ASSERT_TRUE(restorer.RemoveFormat(Drive(), nullptr, nullptr));
        }
        FakeMountTable mounted(0);
        CDiskSystem disk;
        const auto& fw = *c.image;
        EXPECT_EQ(ChangesMadeBy(image,
                                [&] {
                                    EXPECT_EQ(disk.UploadFirmware(Drive(), fw.data(),
                                                                  static_cast<uint32_t>(fw.size()),
                                                                  CFirmwareImage::WholeSum(fw),
                                                                  CFirmwareImage::BodySum(fw), 0),
                                              c.result);
                                }),
                  "")
            << c.name;
        EXPECT_TRUE(mounted.Asked().empty()) << c.name;
        EXPECT_TRUE(mounted.Mounted()) << c.name;
    }
}

// An image too small for a PC volume (here 511 bytes) is refused by the
// restore; the file keeps its size and bytes.
TEST_F(CardRefusalTest, RestoreRefusesAnImageSmallerThanAPcVolume) {
    for (const uint64_t bytes : {uint64_t{511}, uint64_t{512} * 1000}) {
        SCOPED_TRACE(bytes);
        const std::string image = MakeImage(1);
        ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(bytes)), 0);
        test::CardImageBuilder::Poke(image, 0, "data", 4);
        const auto before = test::ReadBytes(image, 0, static_cast<size_t>(bytes));
        CDiskSystem disk;
        EXPECT_FALSE(disk.RemoveFormat(Drive(), nullptr, nullptr));
        EXPECT_EQ(disk.LastRefusal(), CDiskSystem::kCardTooSmallToRestore);
        EXPECT_EQ(std::filesystem::file_size(image), bytes);
        EXPECT_EQ(test::ReadBytes(image, 0, static_cast<size_t>(bytes)), before);
    }
}

}  // namespace
}  // namespace zr
