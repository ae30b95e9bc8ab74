#pragma once
// Reads what the kernel tells about block devices under /sys/block.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zr {

class SysBlock {
  public:
    struct Partition {
        std::string name;  // e.g. "sdb1", "mmcblk0p1"
        int number = 0;
    };

    explicit SysBlock(std::string sysRoot = "/sys");

    std::vector<std::string> ListDisks() const;
    // A card slot or reader: the kernel's removable flag, or an SD card in an
    // SD/MMC slot (device/type "SD"; such slots report 0 although their
    // medium comes and goes). eMMC ("MMC") is never removable.
    bool IsRemovable(const std::string& disk) const;
    // Devices that never hold a card: loop, ram, zram, device-mapper, md, optical.
    static bool IsVirtualOrOptical(const std::string& disk);
    std::vector<Partition> Partitions(const std::string& disk) const;
    // The disk (not the partition) that a device number belongs to, or "".
    std::string DiskOfDevice(dev_t dev) const;
    // The device numbers of the disk and of each of its partitions.
    std::vector<dev_t> DeviceNumbers(const std::string& disk) const;
    std::string Model(const std::string& disk) const;
    // For loop devices: the file behind them.
    std::string LoopBackingFile(const std::string& disk) const;
    uint64_t SizeBytes(const std::string& disk) const;

  private:
    std::string ReadAttr(const std::string& relPath) const;
    static bool ParseDev(const std::string& text, dev_t& dev);

    std::string m_root;
};

}  // namespace zr
