/*
 * Serves one recording's slot on the card as a read-only file. Positions run from 0 to the slot's
 * size and map to device offsets from the slot's base. Each read fetches the whole sectors
 * covering the asked range into a reused buffer and copies out just that range. Writes always
 * fail.
 */
#include "jobs/JobSlotFile.h"

#include <algorithm>
#include <cstring>

#include "jobs/CJobCard.h"

namespace zr {

JobSlotFile::JobSlotFile(CJobCard& card, uint64_t base, uint64_t size)
    : m_card(card), m_base(base), m_size(size) {}

bool JobSlotFile::Open(const std::string&, const std::string& mode) {
    // The path is ignored. Only a mode starting with 'r' on an open card opens the file, and
    // opening rewinds to position 0.
    m_open = !mode.empty() && mode[0] == 'r' && m_card.IsOpen();
    m_position = 0;
    return m_open;
}

// Whole sectors are read (the card reads no less) and the asked bytes copied;
// nothing past the slot's end is read.
int32_t JobSlotFile::Read(void* buffer, uint32_t count) {
    if (!m_open || count == 0) return 0;
    if (m_position >= m_size) return 0;
    // Clamped to the slot's end, so a read near the end returns fewer bytes than asked.
    count = static_cast<uint32_t>(std::min<uint64_t>(count, m_size - m_position));
    constexpr uint64_t kSector = CJobCard::kSectorSize;
    const uint64_t absolute = m_base + m_position;
    const uint64_t first = absolute / kSector * kSector;
    // With 512-byte sectors, base 1000, position 20 and count 100 give absolute 1020, first 512
    // and end 1536. So 1024 bytes are read, and the copy starts at offset 508.
    const uint64_t end = (absolute + count + kSector - 1) / kSector * kSector;
    m_sectors.resize(static_cast<size_t>(end - first));
    // On a failed card read the position stays where it was.
    if (!m_card.ReadAt(first, m_sectors.data(), static_cast<uint32_t>(end - first))) return -1;
    std::memcpy(buffer, m_sectors.data() + (absolute - first), count);
    m_position += count;
    return static_cast<int32_t>(count);
}

int32_t JobSlotFile::Write(const void*, uint32_t) {
    return -1;
}

int64_t JobSlotFile::Seek(int64_t offset, int origin) {
    int64_t from = 0;
    // Any origin other than kCurrent or kEnd counts from the slot's start. A position past the end
    // is kept, and reads there return 0.
    if (origin == kCurrent) from = static_cast<int64_t>(m_position);
    if (origin == kEnd) from = static_cast<int64_t>(m_size);
    const int64_t target = from + offset;
    if (target < 0) return -1;
    m_position = static_cast<uint64_t>(target);
    return target;
}

int64_t JobSlotFile::Position(int origin) {
    return origin == kEnd ? static_cast<int64_t>(m_size) : static_cast<int64_t>(m_position);
}

int32_t JobSlotFile::Close() {
    m_open = false;
    return 0;
}

}  // namespace zr
