#include "platform/DiskTable.h"

#include <sys/stat.h>
#include <algorithm>

#include <filesystem>

#include "platform/Trace.h"

namespace zr {
namespace fs = std::filesystem;

DiskTable& DiskTable::Instance() {
    static DiskTable table;
    return table;
}

DiskTable::DiskTable(std::string sysRoot, std::string devRoot)
    : m_sys(std::move(sysRoot)), m_devRoot(std::move(devRoot)) {}

bool DiskTable::AssignLocked(DiskEntry& entry) {
    if (static_cast<int>(m_entries.size()) >= kMaxDisks ||
        kFirstLetter + static_cast<int>(m_entries.size()) > kLastLetter)
        return false;
    // Entries are never removed, so the count is the next free letter and number.
    entry.letter = static_cast<char>(kFirstLetter + m_entries.size());
    entry.diskNumber = static_cast<int>(m_entries.size());
    return true;
}

DiskEntry* DiskTable::FindByPathLocked(const std::string& diskPath) {
    for (auto& e : m_entries)
        if (e.diskPath == diskPath) return &e;
    return nullptr;
}

char DiskTable::RegisterBlockDeviceLocked(const std::string& disk) {
    const std::string diskPath = m_devRoot + "/" + disk;
    DiskEntry entry;
    entry.diskPath = diskPath;
    entry.volumePath = diskPath;
    const auto parts = m_sys.Partitions(disk);
    if (!parts.empty()) {
        entry.volumePath = m_devRoot + "/" + parts.front().name;
        entry.partitionNumber = parts.front().number;
    }
    entry.type = m_sys.IsRemovable(disk) ? DriveType::Removable : DriveType::Fixed;
    entry.label = m_sys.Model(disk);
    if (DiskEntry* known = FindByPathLocked(diskPath)) {
        entry.letter = known->letter;
        entry.diskNumber = known->diskNumber;
        *known = entry;
        return known->letter;
    }
    if (!AssignLocked(entry)) return 0;
    m_entries.push_back(entry);
    return entry.letter;
}

char DiskTable::RegisterImageLocked(const std::string& canonical) {
    if (DiskEntry* known = FindByPathLocked(canonical)) {
        known->present = true;
        return known->letter;
    }
    DiskEntry entry;
    entry.diskPath = canonical;
    entry.volumePath = canonical;
    entry.isImage = true;
    entry.type = DriveType::Removable;
    entry.label = fs::path(canonical).filename().string();
    if (!AssignLocked(entry)) return 0;
    m_entries.push_back(entry);
    return entry.letter;
}

std::vector<char> DiskTable::Refresh() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<char> wasPresent;
    for (auto& e : m_entries) {
        if (e.isImage) continue;
        if (e.present) wasPresent.push_back(e.letter);
        e.present = false;
    }
    for (const auto& disk : m_sys.ListDisks()) {
        if (SysBlock::IsVirtualOrOptical(disk) || !m_sys.IsRemovable(disk)) continue;
        if (m_sys.SizeBytes(disk) == 0) continue;  // a reader without a card
        RegisterBlockDeviceLocked(disk);
    }
    // A device opened by its path stays while it holds a medium, removable or not.
    const auto disks = m_sys.ListDisks();
    std::vector<char> gone;
    for (auto& e : m_entries) {
        if (e.isImage || e.present) continue;
        const std::string disk = fs::path(e.diskPath).filename().string();
        if (std::find(disks.begin(), disks.end(), disk) != disks.end() &&
            m_sys.SizeBytes(disk) > 0 && e.type == DriveType::Fixed) {
            e.present = true;
            continue;
        }
        if (std::find(wasPresent.begin(), wasPresent.end(), e.letter) != wasPresent.end())
            gone.push_back(e.letter);
    }
    return gone;
}

char DiskTable::RegisterSource(const std::string& path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    if (ec) {
        ZR_TRACE("DiskTable::RegisterSource - %s: %s\n", path.c_str(), ec.message().c_str());
        return 0;
    }
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (S_ISREG(st.st_mode)) return RegisterImageLocked(canonical.string());
    if (S_ISBLK(st.st_mode)) {
        const std::string disk = m_sys.DiskOfDevice(st.st_rdev);
        if (disk.empty()) return 0;
        return RegisterBlockDeviceLocked(disk);
    }
    return 0;
}

std::optional<DiskEntry> DiskTable::FindByLetter(char letter) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_entries)
        if (e.letter == letter) return e;
    return std::nullopt;
}

std::optional<DiskEntry> DiskTable::FindByDisk(int diskNumber) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_entries)
        if (e.diskNumber == diskNumber) return e;
    return std::nullopt;
}

std::vector<DiskEntry> DiskTable::Entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

}  // namespace zr
