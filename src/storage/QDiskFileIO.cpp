#include "storage/QDiskFileIO.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/SystemError.h"
#include "storage/QDiskSystem.h"

namespace zr {

QDiskFileIO::QDiskFileIO(QDiskSystem* card)
    : RawDevice(Style{"QDiskFileIO::", "QDiskFileIO::WriteDevice - ", false}), m_card(card) {}

// Closing also unregisters the window, so the card never keeps a pointer to a
// window that is gone.
QDiskFileIO::~QDiskFileIO() {
    QDiskFileIO::Close();
}

bool QDiskFileIO::OpenCardDevice(int diskNumber) {
    m_cacheStart = -1;
    if (m_kept.IsOpen() && m_keptDisk == diskNumber) {
        m_hDevice = std::move(m_kept);
        m_deviceDisk = std::exchange(m_keptDisk, -1);
        return true;
    }
    m_kept.Close();
    m_keptDisk = -1;
    const bool opened =
        OpenDevice(diskNumber, DiskAccess::ReadWrite) ||
        (IsWriteRefused(LastSystemError()) && OpenDevice(diskNumber, DiskAccess::Read));
    m_deviceDisk = opened ? diskNumber : -1;
    return opened;
}

void QDiskFileIO::KeepHandleBetweenSlots(bool keep) {
    m_keepHandle = keep;
    if (!keep) {
        m_kept.Close();
        m_keptDisk = -1;
        return;
    }
    // The first slot starts from a duplicate of the mounted card's own
    // handle: the mount has just checked the medium, and a new open would
    // check it again.
    QDiskSystem* card = m_card ? m_card : &QDiskSystem::Instance();
    const int disk = card->PhysicalDiskNumber();
    if (card == this || m_kept.IsOpen() || disk < 0) return;
    if (m_kept.Duplicate(card->Device())) m_keptDisk = disk;
}

bool QDiskFileIO::Open(const std::string& name, const std::string& mode) {
    if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w')) return false;
    QDiskSystem* card = m_card ? m_card : &QDiskSystem::Instance();
    if (IsOpen()) Close();
    return card->OpenFile(name, this, mode[0]) == 0;
}

void QDiskFileIO::SetWindow(uint64_t base, uint32_t size) {
    m_base = base;
    m_size = size;
    m_position = 0;
}

int32_t QDiskFileIO::Read(void* buffer, uint32_t count) {
    const uint64_t abs = m_base + m_position;
    const uint64_t rem = abs % kSectorSize;
    const uint64_t aligned = abs - rem;
    const uint64_t span = (count + rem) + (kSectorSize - ((count + rem) % kSectorSize));

    if (m_cacheStart >= 0 && aligned >= static_cast<uint64_t>(m_cacheStart) &&
        abs + count <= static_cast<uint64_t>(m_cacheStart) + kSectorSize) {
        std::memcpy(buffer, m_cache.data() + (abs - m_cacheStart), count);
        m_position += count;
        return static_cast<int32_t>(count);
    }

    uint8_t* target = m_cache.data();
    if (span == kSectorSize) {
        m_cacheStart = -1;  // refilled below; empty until the read succeeds
    } else {
        // Kept between reads: frames are read one after another, so the span
        // buffer settles at the largest frame and reading allocates no more.
        if (m_span.size() < span) m_span.resize(span);
        target = m_span.data();
    }
    ++m_deviceReads;
    if (!SetDevicePointer64(static_cast<int64_t>(aligned), 0) ||
        !ReadDevice(target, static_cast<uint32_t>(span))) {
        // Counted on the card, so that a player can tell a failing (or pulled)
        // card from recordings that simply end.
        (m_card ? m_card : &QDiskSystem::Instance())->NoteReadFailure(LastSystemError());
        return 0;
    }
    if (span == kSectorSize) m_cacheStart = static_cast<int64_t>(aligned);
    std::memcpy(buffer, target + rem, count);
    m_position += count;
    return static_cast<int32_t>(count);
}

// Devices are written in whole sectors at sector offsets, so a write that
// does not cover whole sectors merges with the sectors' current content.
int32_t QDiskFileIO::Write(const void* buffer, uint32_t count) {
    if (m_position + count > m_size) return -1;
    const uint64_t abs = m_base + m_position;
    const uint64_t rem = abs % kSectorSize;
    const uint64_t aligned = abs - rem;
    const uint64_t span = (rem + count + kSectorSize - 1) / kSectorSize * kSectorSize;
    std::vector<uint8_t> sectors(span);
    const bool partial = rem != 0 || count % kSectorSize != 0;
    if (partial && (!SetDevicePointer64(static_cast<int64_t>(aligned), 0) ||
                    !ReadDevice(sectors.data(), static_cast<uint32_t>(span))))
        return -1;
    std::memcpy(sectors.data() + rem, buffer, count);
    if (!SetDevicePointer64(static_cast<int64_t>(aligned), 0) ||
        !WriteDevice(sectors.data(), static_cast<uint32_t>(span)))
        return -1;
    m_cacheStart = -1;  // the cached sector may now be stale
    m_position += count;
    return static_cast<int32_t>(count);
}

int64_t QDiskFileIO::Seek(int64_t offset, int origin) {
    if (origin == kEnd) return m_size;
    m_position = static_cast<uint64_t>(offset);
    return offset;
}

int64_t QDiskFileIO::Position(int origin) {
    return origin == kEnd ? static_cast<int64_t>(m_size) : static_cast<int64_t>(m_position);
}

int32_t QDiskFileIO::Close() {
    if (!IsDeviceOpen()) return 0;
    m_hDevice.Flush();
    if (m_keepHandle) {
        m_kept = std::move(m_hDevice);
        m_keptDisk = std::exchange(m_deviceDisk, -1);
    } else {
        CloseDevice();
    }
    m_cacheStart = -1;
    QDiskSystem* card = m_card ? m_card : &QDiskSystem::Instance();
    if (card != this) card->CloseFile(this);
    return 0;
}

int32_t QDiskFileIO::Error() {
    return LastSystemError();
}

}  // namespace zr
