/*
 * Tests disk classification against a fake sysfs tree built with FakeSys. SysBlock decides which
 * disks count as cards. SystemDisks finds the disks the running system depends on, given a sysfs
 * root, a mountinfo file and a swaps file. Mounts are matched to disks by their major:minor
 * numbers, so the mountinfo lines are built from DevOf rather than written by hand.
 */
#include <gtest/gtest.h>

#include "FakeSysBlock.h"
#include "platform/SysBlock.h"
#include "platform/SystemDisks.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::FakeSys;

TEST(SysBlock, OnlySdCardsAndRemovableDevicesCountAsCards) {
    test::TempDir dir;
    FakeSys sys(dir.Path());
    const struct {
        const char* disk;
        bool removableFlag;
        const char* mmcType;  // device/type, or null when absent
        // The expected result of IsRemovable for that disk.
        bool card;
    } cases[] = {
        {"mmcblk0", false, "MMC", false},  // soldered eMMC system disk
        {"mmcblk1", false, "SD", true},    // SD slot that reports removable 0
        {"mmcblk2", false, nullptr, false},
        {"mmcblk3", true, "MMC", true},  // the kernel says removable
        {"mmcblk0boot0", false, "SD", false},
        {"sda", false, nullptr, false},
        {"sdb", true, nullptr, true},  // USB card reader
    };
    // The cases cover two signals: a removable flag of 1, or a device/type of SD. mmcblk0boot0
    // reports SD yet must not count, and mmcblk2 with no type file must not either.
    for (const auto& c : cases) {
        // All disks share one FakeSys, so each one gets a distinct minor.
        sys.AddDisk(c.disk, c.removableFlag, 1000);
        if (c.mmcType) sys.SetMmcType(c.disk, c.mmcType);
    }
    SysBlock block(dir.Path().string());
    for (const auto& c : cases) EXPECT_EQ(block.IsRemovable(c.disk), c.card) << c.disk;
}

// The running system's disks from a fake sysfs tree, mount table and swap list.
TEST(SystemDisks, DisksHoldingMountsOfTheSystemOrSwap) {
    test::TempDir dir;
    FakeSys sys(dir.Path());
    sys.AddDisk("sda", false, 1000, {"sda1", "sda2"});
    sys.AddDisk("sdb", true, 1000, {"sdb1"});
    sys.AddDisk("sdc", true, 1000, {"sdc1", "sdc2"});
    sys.AddDisk("sdd", true, 1000, {"sdd1"});
    sys.AddDisk("sde", true, 1000, {"sde1"});
    sys.AddDisk("mmcblk0", false, 1000, {"mmcblk0p1", "mmcblk0p2"});
    sys.SetMmcType("mmcblk0", "SD");  // a board booting from its SD card
    sys.AddDisk("mmcblk1", false, 1000, {"mmcblk1p1"});
    sys.SetMmcType("mmcblk1", "SD");
    // dm-0 sits on sdd1, so its /home mount has to be traced through the slaves folder back to
    // sdd.
    sys.AddMapper("dm-0", "vg-home", {"sdd1"});
    const std::string mountInfo = dir.File("mountinfo");
    // Builds a mountinfo line whose third field is the device number and fifth field the mount
    // point. The remaining fields only need to be present.
    auto line = [](int id, const std::string& dev, const std::string& point) {
        return std::to_string(id) + " 1 " + dev + " / " + point + " rw,relatime - ext4 x rw\n";
    };
    FakeSys::Write(mountInfo, line(20, sys.DevOf("sda", "sda1"), "/") +
                                  line(21, sys.DevOf("mmcblk0", "mmcblk0p1"), "/boot/efi") +
                                  line(22, sys.DevOf("dm-0"), "/home") +
                                  line(23, sys.DevOf("sdb", "sdb1"), "/media/card") +
                                  line(24, sys.DevOf("mmcblk1", "mmcblk1p1"), "/mnt/var") +
                                  "25 1 0:22 / /proc rw - proc proc rw");
    const std::string swaps = dir.File("swaps");
    // After the header, only the sdc2 row names a fake partition. That row is what makes sdc a
    // system disk.
    FakeSys::Write(swaps,
                   "Filename\tType\tSize\tUsed\tPriority\n"
                   "/dev/sdc2                               partition\t1048572\t0\t-2\n"
                   "/swapfile                               file\t1048572\t0\t-3");
    const SystemDisks system(dir.Path().string(), mountInfo, swaps);
    const struct {
        const char* disk;
        bool holds;
    } cases[] = {
        {"sda", true},       // root file system
        {"mmcblk0", true},   // /boot/efi, though an SD card
        {"sdd", true},       // /home through device-mapper
        {"sdc", true},       // active swap partition
        {"sdb", false},      // a card mounted elsewhere
        {"mmcblk1", false},  // /mnt/var is not /var
        {"sde", false},
    };
    for (const auto& c : cases) EXPECT_EQ(system.Holds(c.disk), c.holds) << c.disk;
}

TEST(SystemDisks, MissingTablesHoldNothing) {
    test::TempDir dir;
    FakeSys sys(dir.Path());
    sys.AddDisk("sda", false, 1000, {"sda1"});
    // Neither table file exists. The expected result is an empty disk list, not an error.
    const SystemDisks system(dir.Path().string(), dir.File("none"), dir.File("none2"));
    EXPECT_FALSE(system.Holds("sda"));
    EXPECT_TRUE(system.Disks().empty());
}

}  // namespace
}  // namespace zr
