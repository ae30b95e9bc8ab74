#pragma once
// Builds card images in the recorder's layout for tests: a FAT16 boot sector
// at sector 0, the ZRFS boot sector at 128 MiB, the slot table and the lock
// map. Images are sparse, so a card of many GiB costs a few KiB of disk.
#include <cstdint>
#include <string>
#include <vector>

namespace zr::test {

class CardImageBuilder {
  public:
    struct Entry {
        std::string name = "PICT0001";  // 8 characters
        std::string ext = "AVI";
        uint8_t attributes = 0x20;
        uint32_t cluster = 3;
        uint32_t size = 0x8000000;
    };

    explicit CardImageBuilder(uint64_t totalSectors = 15523840);

    // The standard table: slots PICT0001.. from cluster 3, 4096 clusters apart.
    CardImageBuilder& StandardSlots(int count);
    CardImageBuilder& AddEntry(const Entry& entry);
    CardImageBuilder& Lock(int listIndex, uint8_t flags, uint8_t dateByte = 0);
    CardImageBuilder& FirstLabel(const std::string& label);  // default "ZRFSFATDISK"
    CardImageBuilder& FirstAsFat32();                        // label at 71, type at 82
    CardImageBuilder& FirstTotSec32Zero();                   // sector 1 holds the real record
    CardImageBuilder& SecondType(const std::string& type);   // default "ZRFS    "
    CardImageBuilder& SecondBytesPerSector(uint16_t bps);
    CardImageBuilder& NoSector0Signature();
    CardImageBuilder& NoSecondBootSector();

    uint64_t TableOffset() const;
    uint16_t ReservedSectors() const { return m_reserved; }
    uint32_t FatSectors() const { return m_fatSectors; }

    // Writes the image as a sparse file; returns false on an I/O error.
    bool Write(const std::string& path) const;
    // Writes data at a byte offset of an existing image.
    static bool Poke(const std::string& path, uint64_t offset, const void* data, size_t size);

  private:
    std::vector<uint8_t> FirstBootSector() const;
    std::vector<uint8_t> SecondBootSector() const;

    uint64_t m_totalSectors;
    uint16_t m_reserved = 0;
    uint32_t m_fatSectors = 0;
    std::vector<Entry> m_entries;
    std::vector<uint8_t> m_lockMap = std::vector<uint8_t>(512, 0);
    std::string m_firstLabel = "ZRFSFATDISK";
    bool m_firstFat32 = false;
    bool m_totSec32Zero = false;
    std::string m_secondType = "ZRFS    ";
    uint16_t m_secondBps = 512;
    bool m_sector0Signature = true;
    bool m_secondBoot = true;
};

}  // namespace zr::test
