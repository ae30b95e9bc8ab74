/*
 * Reads mountinfo lines into device numbers and decoded mount points, then matches them against
 * the device numbers of a disk or of the loop devices backing an image. Unmounts with umount2 and
 * asks udisks2 when permission is refused. Current returns the table set by Replace when there is
 * one, else a system table built on first use.
 */
#include "platform/MountTable.h"

#include <sys/mount.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/SysBlock.h"
#include "platform/UDisksClient.h"

namespace zr {
namespace {

std::atomic<MountTable*> g_replacement{nullptr};

}  // namespace

MountTable::MountTable(std::string mountInfoPath, std::string sysRoot)
    : m_mountInfoPath(std::move(mountInfoPath)), m_sysRoot(std::move(sysRoot)) {}

MountTable& MountTable::Current() {
    static MountTable system;
    // The replacement is not owned here; the caller keeps it alive until it calls
    // Replace(nullptr).
    MountTable* replaced = g_replacement.load();
    return replaced ? *replaced : system;
}

void MountTable::Replace(MountTable* table) {
    g_replacement.store(table);
}

std::vector<MountTable::Mount> MountTable::Mounts() const {
    std::vector<Mount> mounts;
    std::ifstream in(m_mountInfoPath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majmin, root, point;
        // The first five fields are mount id, parent id, major:minor, root and mount point; a line
        // whose third field does not parse is skipped.
        fields >> id >> parent >> majmin >> root >> point;
        unsigned maj = 0, min = 0;
        if (std::sscanf(majmin.c_str(), "%u:%u", &maj, &min) != 2) continue;
        mounts.push_back({makedev(maj, min), DecodeField(point)});
    }
    return mounts;
}

std::vector<std::string> MountTable::MountPointsOf(const std::string& path, bool isBlock,
                                                   dev_t rdev) const {
    SysBlock sys(m_sysRoot);
    std::vector<dev_t> devs;
    if (isBlock) {
        // For a block path, the whole disk is found from rdev and the device numbers SysBlock
        // lists for that disk are collected.
        devs = sys.DeviceNumbers(sys.DiskOfDevice(rdev));
    } else {
        // An image is mounted through loop devices that show it as their backing file.
        const std::string canonical = std::filesystem::weakly_canonical(path).string();
        for (const auto& disk : sys.ListDisks()) {
            // Only loop devices are checked, and one matches when its backing file equals the
            // image's canonical path.
            if (disk.rfind("loop", 0) != 0 || sys.LoopBackingFile(disk) != canonical) continue;
            const auto loopDevs = sys.DeviceNumbers(disk);
            devs.insert(devs.end(), loopDevs.begin(), loopDevs.end());
        }
    }
    std::vector<std::string> points;
    for (const Mount& m : Mounts())
        if (std::find(devs.begin(), devs.end(), m.device) != devs.end()) points.push_back(m.point);
    // Innermost mounts first.
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a > b; });
    return points;
}

int MountTable::Unmount(const std::string& mountPoint) {
    if (::umount2(mountPoint.c_str(), 0) == 0) return 0;
    const int err = errno;
    // Other errors, such as EBUSY, are returned as they are.
    if (err != EPERM && err != EACCES) return err;
    // Not ours to unmount: the desktop mounted it for the user; udisks2 may.
    switch (UDisksClient::Unmount(mountPoint)) {
        case UDisksClient::Outcome::Done:
            return 0;
        case UDisksClient::Outcome::Busy:
            return EBUSY;
        case UDisksClient::Outcome::Refused:
            return EACCES;
        // Any other outcome keeps the original EPERM or EACCES.
        default:
            return err;
    }
}

std::string MountTable::DecodeField(const std::string& field) {
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs a backslash and three octal digits: "\040" gives 0*64 + 4*8 + 0 = 32, a
        // space.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits can reach 0777 = 511; a value above 255 is copied literally,
            // backslash included.
            if (value <= 0xFF) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

}  // namespace zr
