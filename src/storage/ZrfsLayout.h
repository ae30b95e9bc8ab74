#pragma once
// Fixed places of the card layout.
#include <cstdint>

namespace zr::zrfs {

constexpr uint32_t kSectorSize = 512;
constexpr uint64_t kSecondVolumeOffset = 0x8000000;  // ZRFS boot sector at 128 MiB
constexpr uint64_t kFirmwareAreaA = 0x7800000;
constexpr uint64_t kFirmwareAreaB = 0x7D00000;
constexpr uint32_t kClusterSize = 32768;
constexpr uint32_t kSlotSize = 0x8000000;  // one recording slot, 128 MiB
constexpr uint32_t kClustersPerSlot = kSlotSize / kClusterSize;
constexpr uint32_t kTableEntries = 256;
constexpr uint32_t kTableBytes = kTableEntries * 32;  // 8192
constexpr uint32_t kLockMapOffset = kTableBytes;      // from the table offset
constexpr uint32_t kInfoSectorOffset = kTableBytes + 512;
constexpr uint32_t kSettingsSectorOffset = kTableBytes + 1024;
constexpr uint16_t kBootSignature = 0xAA55;
// Lock-map status bits that make a recording protected.
constexpr uint8_t kLockBits = 0x02 | 0x08;

inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace zr::zrfs
