#include "storage/ZrfsVolumeCheck.h"

#include <cstring>

#include "storage/ZrfsLayout.h"

namespace zr {
namespace {

bool HasText(const uint8_t* p, const char* text) {
    return std::memcmp(p, text, std::strlen(text)) == 0;
}

// Sectors from the first data sector up to and including the settings sector.
constexpr uint64_t kRootAreaSectors = (zrfs::kSettingsSectorOffset + zrfs::kSectorSize) / 512;
constexpr uint64_t kVolumeStartSector = zrfs::kSecondVolumeOffset / 512;

uint64_t Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return 0;
}

}  // namespace

char ZrfsVolumeCheck::Classify(const uint8_t* s) {
    if (HasText(s + 54, "FAT12") || HasText(s + 54, "FAT16")) return '1';
    if (HasText(s + 82, "FAT32") || HasText(s + 82, "ZRFS ") || HasText(s + 82, "ZRFAT"))
        return '3';
    return '0';
}

uint64_t ZrfsVolumeCheck::TableOffset(const uint8_t* s, uint64_t cardSectors, std::string* why) {
    if (zrfs::Le16(s + 510) != zrfs::kBootSignature)
        return Fail(why, "the slot volume's boot sector has no signature");
    const char type = Classify(s);
    if (type == '0') return Fail(why, "the slot volume's file system type is unknown");
    if (zrfs::Le16(s + 11) != 512) return Fail(why, "the slot volume's sector size is not 512");
    const uint64_t spc = s[13];
    if (spc == 0 || (spc & (spc - 1)) != 0)
        return Fail(why, "the slot volume's cluster size is not a power of two");
    const uint64_t reserved = zrfs::Le16(s + 14);
    if (reserved == 0) return Fail(why, "the slot volume has no reserved sectors");
    const uint64_t fats = s[16];
    if (fats != 1 && fats != 2) return Fail(why, "the slot volume's FAT count is not 1 or 2");
    const uint64_t fatSize = type == '1' ? zrfs::Le16(s + 22) : zrfs::Le32(s + 36);
    if (fatSize == 0 || (type == '3' && fatSize > 0xFFFFF))
        return Fail(why, "the slot volume's FAT size is out of range");
    const uint64_t total = zrfs::Le16(s + 19) != 0 ? zrfs::Le16(s + 19) : zrfs::Le32(s + 32);
    const uint64_t firstData = reserved + fats * fatSize;
    if (firstData + kRootAreaSectors > total)
        return Fail(why, "the slot volume's table lies beyond the volume's end");
    // Some recorders round the volume up past the card's end: only the table
    // and the settings sector must lie on the card.
    if (cardSectors != 0 && kVolumeStartSector + firstData + kRootAreaSectors > cardSectors)
        return Fail(why, "the slot volume's table lies beyond the card's end");
    // Four bytes per cluster at most (FAT32), twice over, and a few sectors
    // of rounding: a FAT much larger than that is no FAT of this volume.
    const uint64_t clusters = (total - firstData) / spc;
    const uint64_t neededSectors = ((clusters + 2) * 4 + 511) / 512;
    if (fatSize > 2 * neededSectors + 8)
        return Fail(why, "the slot volume's FAT is far larger than the volume needs");
    return zrfs::kSecondVolumeOffset + firstData * 512;
}

uint64_t ZrfsVolumeCheck::FirstFatOffset(const uint8_t* s) {
    return zrfs::kSecondVolumeOffset + uint64_t{zrfs::Le16(s + 14)} * 512;
}

bool ZrfsVolumeCheck::FatStartsRight(const uint8_t* s, const uint8_t* fat, std::string* why) {
    if (fat[0] == s[21] && fat[1] == 0xFF) return true;
    Fail(why, "the slot volume's FAT is not where its boot sector says");
    return false;
}

}  // namespace zr
