#pragma once
// Writes one file into the root directory of a FAT16 volume on a raw device:
// the directory entry (with long-name entries when the name is not a plain
// 8.3 name), the cluster chain in every FAT and the data clusters. The format
// uses it to put the player program onto the card's PC-visible volume.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

class RawDevice;

class CFat16FileWriter {
  public:
    struct Layout {
        uint32_t sectorsPerCluster = 0;
        uint32_t reservedSectors = 0;
        uint32_t fatCount = 0;
        uint32_t fatSectors = 0;
        uint32_t rootEntries = 0;
        uint32_t totalSectors = 0;
        uint32_t FirstRootSector() const { return reservedSectors + fatCount * fatSectors; }
        uint32_t FirstDataSector() const {
            return FirstRootSector() + (rootEntries * 32 + 511) / 512;
        }
        // The highest usable cluster: bounded by the FAT and by the volume's size.
        uint32_t LastCluster() const;
        uint64_t CapacityBytes() const;
    };

    // sectorLimit: where the volume's room ends whatever its boot sector
    // says (the card's header volume counts the whole card in TotSec32, but
    // firmware area A follows at 120 MiB).
    CFat16FileWriter(RawDevice& device, uint64_t volumeOffset, uint32_t sectorLimit = UINT32_MAX);

    // The layout of a FAT16 boot sector, or false when it is not one.
    static bool ParseBootSector(const uint8_t* sector, Layout& layout);
    // The short name the file gets in the directory: "NAME    EXT" (11 bytes).
    static std::string ShortNameFor(const std::string& name);
    static bool IsPlainShortName(const std::string& name);

    // False when the volume is not FAT16, a file of that name exists, or the
    // directory or the volume has no room; nothing is written then.
    bool WriteFile(const std::string& name, const std::vector<uint8_t>& data);

  private:
    bool ReadAt(uint64_t sector, void* buffer, uint32_t bytes);
    bool WriteAt(uint64_t sector, const void* buffer, uint32_t bytes);
    bool LoadVolume();
    bool AllocateClusters(uint32_t count, std::vector<uint32_t>& clusters) const;
    bool WriteData(const std::vector<uint32_t>& clusters, const std::vector<uint8_t>& data);
    std::vector<std::array<uint8_t, 32>> BuildEntries(const std::string& name, uint32_t cluster,
                                                      uint32_t size) const;
    int FindFreeEntries(size_t count) const;
    bool ShortNameTaken(const uint8_t* shortName) const;

    RawDevice& m_device;
    uint64_t m_volumeSector;
    uint32_t m_sectorLimit;
    Layout m_layout;
    std::vector<uint8_t> m_fat;
    std::vector<uint8_t> m_root;
};

}  // namespace zr
