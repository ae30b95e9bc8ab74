#pragma once
// The card's lock map as the group jobs change it: one 512-byte sector after
// the file-entry table, two bytes per recording slot; byte 2i + 1 holds slot
// i's status flags, and a slot is locked when bit 0x02 or 0x08 is set.
#include <cstdint>
#include <vector>

#include "jobs/CJobCard.h"

namespace zr {

class LockMapSector {
  public:
    static constexpr uint32_t kSlots = CJobCard::kSectorSize / 2;  // 256

    bool Read(CJobCard& card);
    // Writes the whole sector back in one write.
    bool Write(CJobCard& card) const;

    bool IsLocked(uint32_t slot) const;
    // Clears the status bytes of slots first .. first + count - 1 that exist
    // in the map; returns how many of them were not zero.
    uint32_t Clear(uint32_t first, uint32_t count);
    // Clears the status bytes of the listed slots; how many were not zero.
    uint32_t ClearSlots(const std::vector<uint32_t>& slots);
    uint8_t Flags(uint32_t slot) const { return slot < kSlots ? m_bytes[2 * slot + 1] : 0; }

  private:
    uint8_t m_bytes[CJobCard::kSectorSize] = {};
};

}  // namespace zr
