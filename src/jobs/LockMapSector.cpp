/*
 * Reads the lock map sector at the card's recording area plus kLockMapOffset, edits its status
 * bytes in memory, and writes the sector back. Edits reach the card only through Write.
 */
#include "jobs/LockMapSector.h"

#include "storage/ZrfsLayout.h"

namespace zr {

bool LockMapSector::Read(CJobCard& card) {
    return card.ReadAt(card.RecordingArea() + zrfs::kLockMapOffset, m_bytes, sizeof m_bytes);
}

bool LockMapSector::Write(CJobCard& card) const {
    return card.WriteAt(card.RecordingArea() + zrfs::kLockMapOffset, m_bytes, sizeof m_bytes);
}

bool LockMapSector::IsLocked(uint32_t slot) const {
    return (Flags(slot) & zrfs::kLockBits) != 0;
}

uint32_t LockMapSector::Clear(uint32_t first, uint32_t count) {
    uint32_t changed = 0;
    // Slots past the map's end do not exist; a group never reaches them.
    for (uint64_t slot = first; slot < static_cast<uint64_t>(first) + count && slot < kSlots;
         ++slot) {
        uint8_t& flags = m_bytes[2 * slot + 1];
        if (flags != 0) ++changed;
        flags = 0;
    }
    return changed;
}

uint32_t LockMapSector::ClearSlots(const std::vector<uint32_t>& slots) {
    uint32_t changed = 0;
    // A slot listed twice counts once, because its byte is already zero the second time.
    for (uint32_t slot : slots) changed += Clear(slot, 1);
    return changed;
}

}  // namespace zr
