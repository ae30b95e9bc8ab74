/*
 * Finds the physical disks behind the system's mounts and swap partitions. Disks keeps the mounts
 * whose point is in kSystemMountPoints and maps each device number to its disk. AddPhysical then
 * follows the sysfs slaves folders down to the disks under device-mapper or md layers, and swap
 * partitions from the swaps file join through DiskOfName. Every call reads sysfs and the mount and
 * swap tables afresh, so Holds answers for the state at the time of the call.
 */
#include "platform/SystemDisks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zr {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSystemMountPoints[] = {"/", "/boot", "/boot/efi", "/usr", "/var", "/home"};

std::string ReadFirstLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

SystemDisks::SystemDisks(std::string sysRoot, std::string mountInfoPath, std::string swapsPath)
    : m_sys(sysRoot),
      m_sysRoot(sysRoot),
      m_mounts(std::move(mountInfoPath), sysRoot),
      m_swapsPath(std::move(swapsPath)) {}

std::string SystemDisks::DiskOfName(const std::string& name) const {
    for (const auto& disk : m_sys.ListDisks()) {
        if (disk == name) return disk;
        for (const auto& p : m_sys.Partitions(disk))
            if (p.name == name) return disk;
        // Also matches a device-mapper name, so a swap listed as /dev/mapper/x finds the disk
        // whose dm/name reads x.
        if (ReadFirstLine(fs::path(m_sysRoot) / "block" / disk / "dm" / "name") == name)
            return disk;
    }
    return {};
}

void SystemDisks::AddPhysical(const std::string& disk, std::vector<std::string>& out,
                              int depth) const {
    // An empty name, meaning nothing was found, is dropped; the depth limit ends a looping slaves
    // chain after 8 levels.
    if (disk.empty() || depth > 8) return;
    std::error_code ec;
    bool layered = false;
    for (const auto& e :
         fs::directory_iterator(fs::path(m_sysRoot) / "block" / disk / "slaves", ec)) {
        layered = true;
        AddPhysical(DiskOfName(e.path().filename().string()), out, depth + 1);
    }
    // Only leaves are added: a dm-0 over sda2 adds sda, not dm-0, and each disk at most once.
    if (!layered && std::find(out.begin(), out.end(), disk) == out.end()) out.push_back(disk);
}

std::vector<std::string> SystemDisks::Disks() const {
    std::vector<std::string> disks;
    for (const auto& m : m_mounts.Mounts()) {
        const auto* end = std::end(kSystemMountPoints);
        // An exact match on the mount point is required, so /mnt or /boot/other do not count.
        if (std::find(std::begin(kSystemMountPoints), end, m.point) == end) continue;
        AddPhysical(m_sys.DiskOfDevice(m.device), disks, 0);
    }
    // /proc/swaps: a header line, then "device type size used priority".
    std::ifstream swaps(m_swapsPath);
    std::string line;
    std::getline(swaps, line);
    while (std::getline(swaps, line)) {
        std::istringstream fields(line);
        std::string device, type;
        fields >> device >> type;
        if (type != "partition") continue;  // a swap file lives on a mounted file system
        // The path /dev/sda3 becomes sda3, and then its disk sda.
        AddPhysical(DiskOfName(fs::path(device).filename().string()), disks, 0);
    }
    return disks;
}

bool SystemDisks::Holds(const std::string& disk) const {
    const auto disks = Disks();
    return std::find(disks.begin(), disks.end(), disk) != disks.end();
}

}  // namespace zr
