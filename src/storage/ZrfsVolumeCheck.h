#pragma once
// The check of the slot volume's boot record (the sector at 128 MiB) that
// every reader and writer of the card makes before it trusts the offsets the
// record gives: the mount, the jobs and the settings, password, time-zone
// and firmware writes. A damaged record (no reserved sector, 255 FATs, a FAT
// far larger than the volume needs, a volume beyond the card's end) would
// otherwise place the slot table and the settings sector inside the FAT
// area, the recordings, or past the card.
#include <cstdint>
#include <string>

namespace zr {

class ZrfsVolumeCheck {
  public:
    // Type of the record as the mount classifies it: '1' FAT12/FAT16, '3'
    // FAT32 or the recorder's own ("ZRFS ", "ZRFAT"); '0' unknown.
    static char Classify(const uint8_t* record);

    // The table offset (0x8000000 + D) of a card of cardSectors (0: size
    // unknown, not checked) whose slot volume has this boot record, or 0 with
    // the reason in `why` (when given).
    static uint64_t TableOffset(const uint8_t* record, uint64_t cardSectors,
                                std::string* why = nullptr);
    // Device offset of the first FAT sector the record names.
    static uint64_t FirstFatOffset(const uint8_t* record);
    // Whether that sector begins as every FAT does: entry 0 holds the media
    // byte and ones. A wrong reserved-sector count points elsewhere (the boot
    // sector itself, or recordings). Writers check it before they trust the
    // table offset.
    static bool FatStartsRight(const uint8_t* record, const uint8_t* firstFatSector,
                               std::string* why = nullptr);
};

}  // namespace zr
