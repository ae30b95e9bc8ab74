/*
 * Keeps the list of known disks behind one mutex and decides which drive letter each gets. Refresh
 * and RegisterSource feed devices and image files in, and AssignLocked hands out a free letter or
 * reclaims the unheld image used longest ago. Hold and Release count the leases that stop an image
 * from being reclaimed. Every method ending in Locked expects the caller to hold m_mutex.
 * m_lastUse runs parallel to m_entries and is indexed by position, so entries are only appended or
 * overwritten in place, never removed or reordered.
 */
#include "platform/DiskTable.h"

#include <sys/stat.h>
#include <algorithm>

#include <filesystem>

#include "platform/Trace.h"

namespace zr {
namespace fs = std::filesystem;

DiskTable& DiskTable::Instance() {
    // Never destroyed: leases held by other process-wide objects (the mounted
    // card) are released while static objects are torn down at exit.
    static DiskTable* table = new DiskTable;
    return *table;
}

DiskTable::DiskTable(std::string sysRoot, std::string devRoot)
    : m_sys(std::move(sysRoot)), m_devRoot(std::move(devRoot)) {}

void DiskTable::TouchLocked(DiskEntry& entry) {
    // The index comes from the entry's address, so entry must be an element of m_entries; each
    // touch stamps a strictly increasing clock value.
    m_lastUse[static_cast<size_t>(&entry - m_entries.data())] = ++m_useClock;
}

DiskEntry* DiskTable::ReclaimableLocked() {
    DiskEntry* oldest = nullptr;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        DiskEntry& e = m_entries[i];
        // Only images nobody holds may lose their letter; devices keep theirs.
        if (!e.isImage || e.holders > 0) continue;
        // The smallest stamp is the least recently used: with stamps 7 and 3, the entry stamped 3
        // is picked.
        if (!oldest || m_lastUse[i] < m_lastUse[static_cast<size_t>(oldest - m_entries.data())])
            oldest = &e;
    }
    return oldest;
}

DiskEntry* DiskTable::AssignLocked(DiskEntry entry) {
    const int count = static_cast<int>(m_entries.size());
    // A fresh letter is given while both the disk count and the alphabet allow: with D first and
    // kMaxDisks at 10, the tenth entry gets M and disk number 9, and the eleventh must reclaim.
    if (count < kMaxDisks && kFirstLetter + count <= kLastLetter) {
        entry.letter = static_cast<char>(kFirstLetter + count);
        entry.diskNumber = count;
        m_entries.push_back(entry);
        m_lastUse.push_back(0);
        TouchLocked(m_entries.back());
        return &m_entries.back();
    }
    DiskEntry* reused = ReclaimableLocked();
    if (!reused) {
        ZR_TRACE("DiskTable - all %d drive letters are in use\n", kMaxDisks);
        return nullptr;
    }
    ZR_TRACE("DiskTable - drive %c passes from %s to %s\n", reused->letter,
             reused->diskPath.c_str(), entry.diskPath.c_str());
    entry.letter = reused->letter;
    entry.diskNumber = reused->diskNumber;
    // The bumped generation makes leases taken on the previous image fail the check in Release.
    entry.generation = reused->generation + 1;
    entry.holders = 0;
    *reused = entry;
    TouchLocked(*reused);
    return reused;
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
    // A device seen before keeps letter, number, generation and hold count; its description is
    // refreshed, and present becomes true again because the new entry defaults to it.
    if (DiskEntry* known = FindByPathLocked(diskPath)) {
        entry.letter = known->letter;
        entry.diskNumber = known->diskNumber;
        entry.generation = known->generation;
        entry.holders = known->holders;
        *known = entry;
        return known->letter;
    }
    const DiskEntry* placed = AssignLocked(entry);
    return placed ? placed->letter : 0;
}

char DiskTable::RegisterImageLocked(const std::string& canonical) {
    // Paths here are canonical, so one image reached through another path or a link matches the
    // known entry.
    if (DiskEntry* known = FindByPathLocked(canonical)) {
        known->present = true;
        TouchLocked(*known);
        return known->letter;
    }
    DiskEntry entry;
    entry.diskPath = canonical;
    entry.volumePath = canonical;
    entry.isImage = true;
    entry.type = DriveType::Removable;
    entry.label = fs::path(canonical).filename().string();
    const DiskEntry* placed = AssignLocked(entry);
    return placed ? placed->letter : 0;
}

bool DiskTable::Hold(char letter, int diskNumber, DiskEntry& held) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& e : m_entries) {
        // A nonzero letter selects by letter; letter 0 selects by disk number, which is how
        // ForDisk calls it.
        if (letter != 0 ? e.letter != letter : e.diskNumber != diskNumber) continue;
        ++e.holders;
        TouchLocked(e);
        // The lease gets a copy taken under the lock, with holders already counted.
        held = e;
        return true;
    }
    return false;
}

void DiskTable::Release(char letter, uint32_t generation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& e : m_entries) {
        if (e.letter != letter) continue;
        // A held entry is never given to another image, so the generation
        // matches; a mismatch would be a lease released twice.
        if (e.generation != generation || e.holders <= 0) {
            ZR_TRACE("DiskTable - drive %c released by a lease it does not hold\n", letter);
            return;
        }
        --e.holders;
        TouchLocked(e);
        return;
    }
}

std::vector<char> DiskTable::Refresh() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<char> wasPresent;
    // Every device is first marked absent, remembering which were present, so that only those can
    // be reported gone.
    for (auto& e : m_entries) {
        if (e.isImage) continue;
        if (e.present) wasPresent.push_back(e.letter);
        e.present = false;
    }
    for (const auto& disk : m_sys.ListDisks()) {
        // Only removable, non-virtual, non-optical disks with a medium are registered here, and
        // registering marks them present again.
        if (SysBlock::IsVirtualOrOptical(disk) || !m_sys.IsRemovable(disk)) continue;
        if (m_sys.SizeBytes(disk) == 0) continue;  // a reader without a card
        RegisterBlockDeviceLocked(disk);
    }
    // A device opened by its path stays while it holds a medium, removable or not.
    const auto disks = m_sys.ListDisks();
    std::vector<char> gone;
    for (auto& e : m_entries) {
        // A Fixed device registered earlier by its path is kept present while its disk is still
        // listed with a nonzero size, since the pass above re-registers only removable ones.
        if (e.isImage || e.present) continue;
        const std::string disk = fs::path(e.diskPath).filename().string();
        if (std::find(disks.begin(), disks.end(), disk) != disks.end() &&
            m_sys.SizeBytes(disk) > 0 && e.type == DriveType::Fixed) {
            e.present = true;
            continue;
        }
        // A device absent on two refreshes in a row is reported only once, because it is missing
        // from wasPresent the second time.
        if (std::find(wasPresent.begin(), wasPresent.end(), e.letter) != wasPresent.end())
            gone.push_back(e.letter);
    }
    return gone;
}

char DiskTable::RegisterSource(const std::string& path, Refusal* refusal) {
    Refusal why = Refusal::NotADisk;
    // why starts as NotADisk and RegisterPath sets only AllInUse, so a missing path, a failed
    // stat, or a path that is neither a regular file nor a block device reports NotADisk.
    const char letter = RegisterPath(path, why);
    if (refusal) *refusal = letter != 0 ? Refusal::None : why;
    return letter;
}

char DiskTable::RegisterPath(const std::string& path, Refusal& why) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    if (ec) {
        ZR_TRACE("DiskTable::RegisterSource - %s: %s\n", path.c_str(), ec.message().c_str());
        return 0;
    }
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0) return 0;
    std::string disk;
    // A block device node is mapped to the disk it belongs to; an empty name makes the
    // registration fail.
    if (S_ISBLK(st.st_mode)) disk = m_sys.DiskOfDevice(st.st_rdev);
    if (!S_ISREG(st.st_mode) && disk.empty()) return 0;
    // The lock is taken only after the file system checks, so the stat calls do not hold up other
    // users of the table.
    std::lock_guard<std::mutex> lock(m_mutex);
    const char letter = S_ISREG(st.st_mode) ? RegisterImageLocked(canonical.string())
                                            : RegisterBlockDeviceLocked(disk);
    // Both register calls return 0 only when AssignLocked found no letter.
    if (letter == 0) why = Refusal::AllInUse;
    return letter;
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

// Returns a copy, so later changes to the table do not alter what the caller sees.
std::vector<DiskEntry> DiskTable::Entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

}  // namespace zr
