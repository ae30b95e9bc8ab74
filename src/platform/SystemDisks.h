#pragma once
// Which disks hold the running system: a partition mounted at /, /boot,
// /boot/efi, /usr, /var or /home, or in use as swap, also through
// device-mapper or md layers. Such a disk is never written, whatever kind of
// device it is.
#include <string>
#include <vector>

#include "platform/MountTable.h"
#include "platform/SysBlock.h"

namespace zr {

class SystemDisks {
  public:
    explicit SystemDisks(std::string sysRoot = "/sys",
                         std::string mountInfoPath = "/proc/self/mountinfo",
                         std::string swapsPath = "/proc/swaps");

    // The disks (names under /sys/block, e.g. "sda", "mmcblk0").
    std::vector<std::string> Disks() const;
    bool Holds(const std::string& disk) const;

  private:
    // The physical disks under a disk name (itself, or the members of a
    // device-mapper or md device).
    void AddPhysical(const std::string& disk, std::vector<std::string>& out, int depth) const;
    // The disk whose name, partition name or device-mapper name is `name`.
    std::string DiskOfName(const std::string& name) const;

    SysBlock m_sys;
    std::string m_sysRoot;
    MountTable m_mounts;
    std::string m_swapsPath;
};

}  // namespace zr
