#pragma once
// The 32-byte file-entry record of the card's slot table. In the mounted
// card's entry list byte 11 holds the slot's lock flags, byte 12 its list
// index and bytes 24..25 the first lock-map byte.
#include <array>
#include <cstdint>
#include <string>

#include "storage/ZrfsLayout.h"

namespace zr {

struct DirFileEntry {
    std::array<uint8_t, 32> bytes{};

    static constexpr uint8_t kAttrDirectory = 0x10;
    static constexpr uint8_t kAttrArchive = 0x20;
    static constexpr uint8_t kAttrReservedHigh = 0x80;

    // The 8.3 name field (bytes 0..10) up to its first zero byte, e.g.
    // "PICT0001AVI". Byte 11 onward holds status bytes in the entry list, so
    // it is not part of the name; only the first eight characters pick a slot.
    std::string Name() const;
    uint8_t Attributes() const { return bytes[11]; }
    uint8_t LockFlags() const { return bytes[11]; }
    bool IsLocked() const { return (bytes[11] & zrfs::kLockBits) != 0; }
    uint8_t ListIndex() const { return bytes[12]; }
    uint32_t FirstCluster() const {
        return static_cast<uint32_t>(zrfs::Le16(&bytes[20])) << 16 | zrfs::Le16(&bytes[26]);
    }
    uint32_t FileSize() const { return zrfs::Le32(&bytes[28]); }
    // Device offset of the slot's first byte for a card with this table offset.
    uint64_t SlotBase(uint64_t tableOffset) const {
        return tableOffset + (static_cast<uint64_t>(FirstCluster()) - 2) * zrfs::kClusterSize;
    }
    // An entry the mount takes as a recording: archive, not a directory.
    bool IsRecording() const {
        const uint8_t a = Attributes();
        return (a & kAttrArchive) && !(a & (kAttrDirectory | kAttrReservedHigh));
    }
};

}  // namespace zr
