/*
 * Holds the mounted card. Init opens the drive letter's volume to learn the physical disk and its
 * size, opens that disk through the class's own QDiskFileIO base, and reads sector 0, both boot
 * records and the slot table; only then does it start the presence monitor. OpenFile gives each
 * window its slot's bounds and records it, and CloseFile removes it; the window list and the
 * writer count are guarded by m_listMutex. CloseAll closes every window's device and the card's
 * own, stops the monitor and releases the lease. Run probes the disk and reports a removal once.
 */
#include "storage/QDiskSystem.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/DiskTable.h"
#include "platform/SystemError.h"
#include "platform/Trace.h"
#include "storage/CDiskSystem.h"
#include "storage/ZrfsVolumeCheck.h"

namespace zr {
namespace {

// Filesystem errors go into `ec`, and then exists returns false, so an error counts as an absent
// node.
bool NodeExists(int physical) {
    const auto entry = DiskTable::Instance().FindByDisk(physical);
    std::error_code ec;
    return entry && std::filesystem::exists(entry->diskPath, ec);
}

// Compares only strlen(text) bytes and no terminator; every caller keeps offset plus length well
// inside the 512 bytes.
bool HasText(const std::array<uint8_t, 512>& s, size_t offset, const char* text) {
    return std::memcmp(s.data() + offset, text, std::strlen(text)) == 0;
}

}  // namespace

QDiskSystem& QDiskSystem::Instance() {
    // Built on the first call and shared by every window made with a null card.
    static QDiskSystem card;
    return card;
}

// Passes itself as its own card, so the base's `card == this` tests keep it from duplicating its
// own handle or unregistering itself.
QDiskSystem::QDiskSystem() : QDiskFileIO(this) {}

QDiskSystem::~QDiskSystem() {
    if (TaskThread<QDiskSystem>::IsRunning())
        ZR_TRACE("QDiskSystem - destroyed while the presence monitor runs\n");
    CloseAll();
}

void QDiskSystem::SetRemovalCallback(RemovalCallback callback) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_removalCallback = std::move(callback);
}

// The shared failure exit of Init: no handle, no disk number, no lease, and the given code
// returned unchanged.
int32_t QDiskSystem::FailInit(int32_t result) {
    CloseDevice();
    m_physicalDisk.store(-1);
    m_lease.Release();
    return result;
}

void QDiskSystem::NoteReadFailure(int err) {
    m_lastReadError.store(err);
    // Both are atomics because window reads on other threads report here.
    m_readFailures.fetch_add(1);
}

int32_t QDiskSystem::Init(char letter) {
    // A second Init on a mounted card first unmounts the old one.
    if (IsMounted()) CloseAll();
    m_readFailures.store(0);
    m_lastReadError.store(0);

    // Held from here on, so that the volume, the disk number and the disk
    // opened below are one and the same image.
    DiskLease lease = DiskLease::ForLetter(letter);
    DiskHandle volume;
    if (!lease.Held() || !volume.OpenVolume(letter, DiskAccess::Read)) {
        ZR_TRACE("QDiskSystem::Init() - Open drive %c failed \n", letter);
        return -1;
    }
    DeviceNumber number;
    int physical = -1;
    // If the query fails, `physical` stays -1 and the open below fails with -2.
    if (volume.QueryDeviceNumber(number)) {
        physical = static_cast<int>(number.deviceNumber);
        m_partitionNumber = number.partitionNumber;
    }
    uint64_t sizeBytes = 0;
    if (!volume.QuerySizeBytes(sizeBytes)) return -1;
    // Whole 512-byte sectors; a remainder is dropped.
    m_deviceSectors = sizeBytes / 512;
    volume.Close();

    m_letter = letter;
    ZR_TRACE("QDiskSystem::Init() - Open drive %c , Physical ID %d , Partition ID %d \n", letter,
             physical, m_partitionNumber);
    CloseDevice();
    if (physical < 0 || !OpenCardDevice(physical)) {
        ZR_TRACE("QDiskSystem::Init() - Open Physical ID %d failed \n", physical);
        // -8 only when the disk number is known and the open was refused for access; otherwise -2.
        return FailInit(physical >= 0 && IsAccessDenied(LastSystemError()) ? -8 : -2);
    }
    // The lease moves into the member only after the disk opened, so FailInit releases it on every
    // later failure.
    m_lease = std::move(lease);
    m_physicalDisk.store(physical);

    if (LoadMBR() != 0) {
        ZR_TRACE("QDiskSystem::Init() - Load MBR failed \n");
        if (CDiskSystem::IsUnfinishedFormat(m_sector0.data())) {
            ZR_TRACE("QDiskSystem::Init() - the format did not finish \n");
            return FailInit(kUnfinishedFormat);
        }
        return FailInit(-3);
    }
    if (LoadVBR() != 0) {
        ZR_TRACE("QDiskSystem::Init() - Load VBR failed \n");
        return FailInit(-4);
    }
    // Byte 71 for a record classified '3', byte 43 for the others.
    const size_t labelAt = m_firstType == '3' ? 71 : 43;
    if (!HasText(m_firstBoot, labelAt, "ZRFS")) {
        ZR_TRACE("QDiskSystem::Init() - Not ZR Disk Format \n");
        return FailInit(-5);
    }
    if (LoadFileEntry() != 0) {
        ZR_TRACE("QDiskSystem::Init() - Load file entry failed \n");
        return FailInit(-6);
    }
    // Reached only after every load succeeded, so the monitor never runs for a card that failed to
    // mount.
    TaskThread<QDiskSystem>::Start();
    return 0;
}

int32_t QDiskSystem::LoadMBR() {
    // Cleared first, so LoadVBR refuses a sector 0 that failed to read or lacks the signature;
    // only a read failure also closes the device.
    m_sector0Valid = false;
    if (!SetDevicePointer64(0, 0) || !ReadDevice(m_sector0.data(), 512)) {
        ZR_TRACE("QDiskSystem::LoadMBR() - Read MBR data failed \n");
        CloseDevice();
        return -1;
    }
    if (zrfs::Le16(&m_sector0[510]) != zrfs::kBootSignature) {
        ZR_TRACE("QDiskSystem::LoadMBR() - Signature !=0xAA55 \n");
        return -1;
    }
    m_sector0Valid = true;
    return 0;
}

// '1' for a FAT12 or FAT16 label at byte 54, '3' for FAT32 at byte 82; only the second record also
// accepts "ZRFS " or "ZRFAT" at 82; '0' means unknown.
char QDiskSystem::ClassifyBootRecord(const Sector& record, bool second) const {
    if (HasText(record, 54, "FAT12") || HasText(record, 54, "FAT16")) return '1';
    if (HasText(record, 82, "FAT32")) return '3';
    if (second && (HasText(record, 82, "ZRFS ") || HasText(record, 82, "ZRFAT"))) return '3';
    return '0';
}

// Only traces on a missing signature; kind is 3 for type '3', 1 for a FAT12 label, and 2
// otherwise.
bool QDiskSystem::CheckSignature(const Sector& record, char type, int which) {
    if (zrfs::Le16(&record[510]) == zrfs::kBootSignature) return true;
    const bool fat12 = type == '1' && HasText(record, 54, "FAT12");
    const int kind = type == '3' ? 3 : fat12 ? 1 : 2;
    ZR_TRACE("QDiskSystem::LoadVBR() - bs_fat_1.bs_fat1.Signature !=0xAA55 %d-%d\n", which, kind);
    return false;
}

int32_t QDiskSystem::LoadVBR() {
    if (!IsDeviceOpen() || !m_sector0Valid) return -1;
    m_firstBoot = m_sector0;  // the first partition's boot record is sector 0, just read
    if (zrfs::Le16(&m_firstBoot[510]) != zrfs::kBootSignature) {
        ZR_TRACE("QDiskSystem::LoadVBR() - Signature != 0xAA55 \n");
        return -1;
    }
    // A zero 32-bit field at byte 32 makes sector 1 the boot record instead; sector 1 was not
    // checked at 962, which is why CheckSignature follows.
    if (zrfs::Le32(&m_firstBoot[32]) == 0) {
        if (!SetDevicePointer64(512, 0) || !ReadDevice(m_firstBoot.data(), 512)) {
            ZR_TRACE("QDiskSystem::LoadVBR() - Read First Partition Failed 2\n");
            CloseDevice();
            return -1;
        }
    }
    m_firstType = ClassifyBootRecord(m_firstBoot, false);
    if (m_firstType == '0') {
        ZR_TRACE("QDiskSystem::LoadVBR() - Unknown File System Type 1\n");
        return -1;
    }
    if (!CheckSignature(m_firstBoot, m_firstType, 1)) return -1;

    // The second boot record lies at the fixed kSecondVolumeOffset, whatever the first volume
    // holds.
    if (!SetDevicePointer64(static_cast<int64_t>(zrfs::kSecondVolumeOffset), 0) ||
        !ReadDevice(m_secondBoot.data(), 512)) {
        ZR_TRACE("QDiskSystem::LoadVBR() - Read Second Partition Failed \n");
        CloseDevice();
        return -1;
    }
    m_secondType = ClassifyBootRecord(m_secondBoot, true);
    if (m_secondType == '0') {
        ZR_TRACE("QDiskSystem::LoadVBR() - Unknown File System Type 2\n");
        return -1;
    }
    if (!CheckSignature(m_secondBoot, m_secondType, 2)) return -1;
    return 0;
}

uint64_t QDiskSystem::ComputeTableOffset() const {
    return ZrfsVolumeCheck::TableOffset(m_secondBoot.data(), m_deviceSectors);
}

int32_t QDiskSystem::LoadFileEntry() {
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        m_entries.clear();
        m_skipped.clear();
    }
    m_layoutProblem.clear();
    // Zero means the layout was rejected, with the reason left in m_layoutProblem.
    m_tableOffset =
        ZrfsVolumeCheck::TableOffset(m_secondBoot.data(), m_deviceSectors, &m_layoutProblem);
    if (m_tableOffset == 0) {
        ZR_TRACE("QDiskSystem::LoadFileEntry() - %s\n", m_layoutProblem.c_str());
        ZR_TRACE("QDiskSystem::LoadFileEntry() - Get VBR Size 0 \n");
        return -1;
    }
    // The table and the lock map behind it in one request; a failing read
    // of both is retried as two, so that only a table that cannot be read
    // fails the mount.
    std::vector<uint8_t> table(zrfs::kTableBytes + 512);
    // The lock map's 512 bytes land at kLockMapOffset in the same buffer, whichever way they are
    // read.
    const uint8_t* lockMap = table.data() + zrfs::kLockMapOffset;
    const bool both = SetDevicePointer64(static_cast<int64_t>(m_tableOffset), 0) &&
                      ReadDevice(table.data(), static_cast<uint32_t>(table.size()));
    if (!both && (!SetDevicePointer64(static_cast<int64_t>(m_tableOffset), 0) ||
                  !ReadDevice(table.data(), zrfs::kTableBytes))) {
        ZR_TRACE("QDiskSystem::LoadFileEntry() - Read File Entry Failed \n");
        CloseDevice();
        return -1;
    }
    // Runs only after a failed combined read; without the lock map the table is still parsed, with
    // a null map.
    if (!both &&
        (!SetDevicePointer64(static_cast<int64_t>(m_tableOffset + zrfs::kLockMapOffset), 0) ||
         !ReadDevice(table.data() + zrfs::kLockMapOffset, 512))) {
        ZR_TRACE("QDiskSystem::LoadFileEntry() - Read Lock Map Failed \n");
        lockMap = nullptr;
    }
    SlotTable slots = SlotTable::Parse(
        table.data(), lockMap, SlotTable::ClusterLimit(m_tableOffset, m_deviceSectors * 512));
    {
        std::lock_guard<std::mutex> guard(m_listMutex);
        m_entries = slots.Recordings();
        m_skipped = slots.Skipped();
    }
    // Result not checked: the mount already succeeded.
    SetDevicePointer64(0, 0);
    return 0;
}

std::vector<SlotTable::SkippedEntry> QDiskSystem::SkippedEntries() const {
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_skipped;
}

// Returns a copy taken under the lock, so callers keep a snapshot while the table may be reloaded.
std::vector<DirFileEntry> QDiskSystem::GetEntryList() const {
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_entries;
}

// Names match on their first 8 characters, so "ABCDEFGH1" opens "ABCDEFGH", and the first match
// wins. The entry is copied and the lock dropped before the device open, so a slow open never
// blocks the list. Returns -1 when nothing matches, nothing is mounted or the open fails.
int32_t QDiskSystem::OpenFile(const std::string& name, QDiskFileIO* window, char mode) {
    DirFileEntry found;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) {
            return std::strncmp(e.Name().c_str(), name.c_str(), 8) == 0;
        });
        if (it == m_entries.end()) return -1;
        found = *it;
    }
    const int physical = m_physicalDisk.load();
    if (physical < 0 || !window->OpenCardDevice(physical)) return -1;
    window->SetWindow(found.SlotBase(m_tableOffset), SlotWindowSize(found));
    std::lock_guard<std::mutex> lock(m_listMutex);
    if (mode == 'w') ++m_writerCount;
    m_openWindows.push_back({window, mode});
    return 0;
}

// A slot holds at most 128 MiB and lies on the card: a larger size field
// (damage, or a hostile image) is cut to what the slot and the card hold.
uint32_t QDiskSystem::SlotWindowSize(const DirFileEntry& entry) const {
    // For example, a 200 MiB size field on a slot that begins 1 MiB before the card's end gives a
    // 1 MiB window; a base at or past the end gives 0.
    const uint64_t base = entry.SlotBase(m_tableOffset);
    const uint64_t cardBytes = m_deviceSectors * 512;
    const uint64_t onCard = cardBytes > base ? cardBytes - base : 0;
    return static_cast<uint32_t>(std::min<uint64_t>({entry.FileSize(), zrfs::kSlotSize, onCard}));
}

uint64_t QDiskSystem::BytesPastCardEnd(const DirFileEntry& entry) const {
    // In the example above, the whole is the size capped at kSlotSize, and this returns that whole
    // minus the 1 MiB window.
    const uint64_t whole = std::min<uint64_t>(entry.FileSize(), zrfs::kSlotSize);
    return whole - std::min<uint64_t>(whole, SlotWindowSize(entry));
}

int32_t QDiskSystem::CloseFile(QDiskFileIO* window) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    const auto it = std::find_if(m_openWindows.begin(), m_openWindows.end(),
                                 [&](const IoListRecord& r) { return r.window == window; });
    // A window that is not listed, such as one closed a second time, is passed over and still
    // returns 0.
    if (it == m_openWindows.end()) return 0;
    if (it->mode == 'w') --m_writerCount;
    m_openWindows.erase(it);
    return 0;
}

int32_t QDiskSystem::WriterCount() const {
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_writerCount;
}

size_t QDiskSystem::OpenWindowCount() const {
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_openWindows.size();
}

void QDiskSystem::CloseAll() {
    if (IsMounted()) {
        std::vector<IoListRecord> windows;
        {
            std::lock_guard<std::mutex> lock(m_listMutex);
            windows.swap(m_openWindows);
            m_writerCount = 0;
        }
        // Only the devices are closed, outside the lock; each window's later Close then finds no
        // open device and returns 0.
        for (auto& r : windows) r.window->CloseDevice();
        CloseDevice();  // nothing reads through the card's own handle once unmounted
        m_physicalDisk.store(-1);
    }
    // Stopped even when nothing is mounted, which lets a failed Init or the destructor end a
    // monitor still running.
    TaskThread<QDiskSystem>::Stop();
    // After the monitor stopped: it probes the disk by number.
    m_lease.Release();
}

bool QDiskSystem::ProbeCard() const {
    // A fresh handle by disk number, without udisks: read-write, then read-only when writing is
    // refused. The card counts as present when sector 0 reads.
    DiskHandle probe;
    probe.SetAskUDisks(false);
    const int physical = m_physicalDisk.load();
    if (!probe.OpenDisk(physical, DiskAccess::ReadWrite) &&
        !(IsWriteRefused(LastSystemError()) && probe.OpenDisk(physical, DiskAccess::Read))) {
        // A card opened through udisks2: the node is there but not ours to
        // open; it is present as long as the node is.
        return IsAccessDenied(LastSystemError()) && NodeExists(physical);
    }
    Sector sector;
    return probe.Seek(0, 0) && probe.Read(sector.data(), sector.size());
}

void QDiskSystem::Run(QDiskSystem*) {
    // Sleeps 100 ms per tick and probes on every 16th tick, about every 1.6 s, while mounted. The
    // first failed probe calls the callback with 1 while holding m_callbackMutex, then ends the
    // thread. The callback therefore must not call SetRemovalCallback.
    for (unsigned tick = 1; !StopRequested(); ++tick) {
        if (SleepUnlessStopped(100)) break;
        if (tick % 16 != 0 || !IsMounted()) continue;
        if (ProbeCard()) continue;
        ZR_TRACE("QDiskSystem - card removed\n");
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (m_removalCallback) m_removalCallback(1);
        return;
    }
}

}  // namespace zr
