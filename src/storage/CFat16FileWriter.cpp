/*
 * Writes one new file into the root directory of a FAT16 volume that starts at a byte offset on a
 * raw device. WriteFile reloads the boot sector, first FAT and root directory into memory through
 * LoadVolume, so each call starts from what is on the device now. It checks that the short name is
 * free, picks free clusters and builds the directory entries, then chains the clusters and places
 * the entries in the in-memory tables. Only then does it write the data, every FAT copy and the
 * root directory back. Sector numbers given to ReadAt and WriteAt count from the volume's first
 * sector.
 */
#include "storage/CFat16FileWriter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "platform/Trace.h"
#include "storage/RawDevice.h"
#include "storage/ZrfsLayout.h"

namespace zr {
namespace {

using zrfs::Le16;
using zrfs::Le32;
using zrfs::PutLe16;
using zrfs::PutLe32;

constexpr uint32_t kSector = 512;
constexpr uint16_t kEndOfChain = 0xFFFF;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrLongName = 0x0F;
constexpr size_t kLongNameChars = 13;

// Lowercase letters are refused, so mixed-case names get long-name entries. The `c != '\0'` test
// is needed because strchr also finds the string's terminator.
bool IsShortNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isupper(u) || std::isdigit(u)) return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// Rotate-right-and-add over the 11 name bytes; each long-name entry stores this sum, which ties it
// to the short entry that follows.
uint8_t ShortNameChecksum(const uint8_t* name) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

// FAT packs the date as years since 1980 (7 bits, hence the 1980..2107 clamp), month and day, and
// the time with two-second steps. For example, 14:35:07 gives (14<<11)|(35<<5)|3 = 29795.
void FatTimeNow(uint16_t& date, uint16_t& time) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// Long names hold UTF-16 units; names here are the program's own (ASCII).
std::u16string Widen(const std::string& name) {
    std::u16string out;
    for (char c : name) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

}  // namespace

// Highest usable cluster number: the lesser of what the FAT can index (two bytes per entry) and
// what the data area holds. Clusters are numbered from 2, hence the +1. For example, 256 FAT
// sectors allow 65535, and 1,000,000 data sectors at 8 per cluster allow 125001, so the result is
// 65535.
uint32_t CFat16FileWriter::Layout::LastCluster() const {
    const uint32_t byFat = fatSectors * (kSector / 2) - 1;
    const uint32_t data = totalSectors > FirstDataSector() ? totalSectors - FirstDataSector() : 0;
    const uint32_t bySize = data / sectorsPerCluster + 1;
    return std::min(byFat, bySize);
}

// Clusters 2..last give last-1 usable clusters. For example, last 65535 at 8 sectors per cluster
// gives 65534 * 4096 bytes.
uint64_t CFat16FileWriter::Layout::CapacityBytes() const {
    const uint32_t last = LastCluster();
    return last < 2 ? 0 : static_cast<uint64_t>(last - 1) * sectorsPerCluster * kSector;
}

// The byte offset becomes a sector index, so any part below 512 bytes is dropped.
CFat16FileWriter::CFat16FileWriter(RawDevice& device, uint64_t volumeOffset, uint32_t sectorLimit)
    : m_device(device), m_volumeSector(volumeOffset / kSector), m_sectorLimit(sectorLimit) {}

// Needs the boot signature, 512-byte sectors and the "FAT16" type label. The 32-bit sector count
// is used when the 16-bit one is zero. Zero counts are rejected because LastCluster divides by
// sectorsPerCluster.
bool CFat16FileWriter::ParseBootSector(const uint8_t* s, Layout& layout) {
    if (Le16(s + 510) != zrfs::kBootSignature || Le16(s + 11) != kSector) return false;
    if (std::memcmp(s + 54, "FAT16", 5) != 0) return false;
    layout.sectorsPerCluster = s[13];
    layout.reservedSectors = Le16(s + 14);
    layout.fatCount = s[16];
    layout.rootEntries = Le16(s + 17);
    layout.fatSectors = Le16(s + 22);
    layout.totalSectors = Le16(s + 19) != 0 ? Le16(s + 19) : Le32(s + 32);
    return layout.sectorsPerCluster != 0 && layout.fatCount != 0 && layout.fatSectors != 0 &&
           layout.rootEntries != 0 && layout.reservedSectors != 0;
}

// Accepts only names that fit 8.3 as they stand. "ZR.EXE" passes, "zr.exe" fails on case, and
// "A.B.C" fails because its extension holds a dot.
bool CFat16FileWriter::IsPlainShortName(const std::string& name) {
    const auto dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (ext.find('.') != std::string::npos) return false;
    return std::all_of(base.begin(), base.end(), IsShortNameChar) &&
           std::all_of(ext.begin(), ext.end(), IsShortNameChar);
}

// Plain names are space-padded into the 8+3 field. Other names lose spaces and dots, are
// uppercased, have other characters replaced by '_', split at the last dot and get "~1". For
// example, "recorder tool.exe" becomes "RECORD~1EXE". The suffix is always "~1", so a second name
// that maps alike is refused by ShortNameTaken.
std::string CFat16FileWriter::ShortNameFor(const std::string& name) {
    std::string shortName(11, ' ');
    if (IsPlainShortName(name)) {
        const auto dot = name.find('.');
        const std::string base = name.substr(0, dot);
        std::copy(base.begin(), base.end(), shortName.begin());
        if (dot != std::string::npos) {
            const std::string ext = name.substr(dot + 1);
            std::copy(ext.begin(), ext.end(), shortName.begin() + 8);
        }
        return shortName;
    }
    auto clean = [](const std::string& part) {
        std::string out;
        for (char c : part) {
            if (c == ' ' || c == '.') continue;
            const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out += IsShortNameChar(u) ? u : '_';
        }
        return out;
    };
    const auto dot = name.rfind('.');
    // A leading dot (dot == 0) counts as no extension, so ".cfg" becomes base "CFG".
    std::string base = clean(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
    std::string ext = dot == std::string::npos || dot == 0 ? "" : clean(name.substr(dot + 1));
    if (base.empty()) base = "FILE";
    base = base.substr(0, 6) + "~1";
    ext = ext.substr(0, 3);
    std::copy(base.begin(), base.end(), shortName.begin());
    std::copy(ext.begin(), ext.end(), shortName.begin() + 8);
    return shortName;
}

// Seek then read; either failing makes the whole call false.
bool CFat16FileWriter::ReadAt(uint64_t sector, void* buffer, uint32_t bytes) {
    return m_device.SetDevicePointer64(static_cast<int64_t>((m_volumeSector + sector) * kSector),
                                       0) &&
           m_device.ReadDevice(buffer, bytes);
}

bool CFat16FileWriter::WriteAt(uint64_t sector, const void* buffer, uint32_t bytes) {
    return m_device.SetDevicePointer64(static_cast<int64_t>((m_volumeSector + sector) * kSector),
                                       0) &&
           m_device.WriteDevice(buffer, bytes);
}

bool CFat16FileWriter::LoadVolume() {
    uint8_t boot[kSector];
    if (!ReadAt(0, boot, kSector) || !ParseBootSector(boot, m_layout)) {
        ZR_TRACE("CFat16FileWriter - no FAT16 volume at sector %llu\n",
                 static_cast<unsigned long long>(m_volumeSector));
        return false;
    }
    // Capping the size keeps LastCluster, and so every allocation, inside the sectors the caller
    // allowed.
    m_layout.totalSectors = std::min(m_layout.totalSectors, m_sectorLimit);
    m_fat.assign(static_cast<size_t>(m_layout.fatSectors) * kSector, 0);
    m_root.assign(static_cast<size_t>(m_layout.rootEntries) * 32, 0);
    // Only the first FAT copy is read; WriteFile later overwrites every copy with it.
    return ReadAt(m_layout.reservedSectors, m_fat.data(), static_cast<uint32_t>(m_fat.size())) &&
           ReadAt(m_layout.FirstRootSector(), m_root.data(), static_cast<uint32_t>(m_root.size()));
}

// First fit from cluster 2: it collects clusters whose FAT entry is zero, without marking them. A
// count of 0 succeeds with nothing collected. Because LastCluster is at most fatSectors*256-1, c*2
// stays inside m_fat.
bool CFat16FileWriter::AllocateClusters(uint32_t count, std::vector<uint32_t>& clusters) const {
    const uint32_t last = m_layout.LastCluster();
    for (uint32_t c = 2; c <= last && clusters.size() < count; ++c)
        if (Le16(&m_fat[c * 2]) == 0) clusters.push_back(c);
    return clusters.size() == count;
}

// Finds the first run of `count` adjacent entries that are unused (0) or deleted (0xE5) and
// returns the run's first index. For example, with count 3 and entries 4..6 free, it returns 4
// when i reaches 6.
int CFat16FileWriter::FindFreeEntries(size_t count) const {
    size_t run = 0;
    for (size_t i = 0; i < m_layout.rootEntries; ++i) {
        const uint8_t first = m_root[i * 32];
        run = (first == 0 || first == 0xE5) ? run + 1 : 0;
        if (run == count) return static_cast<int>(i + 1 - count);
    }
    return -1;
}

// A first byte of 0 ends the directory. Deleted and long-name entries are skipped, so only live
// short names are compared.
bool CFat16FileWriter::ShortNameTaken(const uint8_t* shortName) const {
    for (size_t i = 0; i < m_layout.rootEntries; ++i) {
        const uint8_t* e = &m_root[i * 32];
        if (e[0] == 0) break;
        if (e[0] != 0xE5 && e[11] != kAttrLongName && std::memcmp(e, shortName, 11) == 0)
            return true;
    }
    return false;
}

// Returns the long-name entries in on-disk order, highest ordinal first, followed by the short
// entry. The short entry carries the creation, access and write stamps, the 16-bit first cluster
// and the size.
std::vector<std::array<uint8_t, 32>> CFat16FileWriter::BuildEntries(const std::string& name,
                                                                    uint32_t cluster,
                                                                    uint32_t size) const {
    std::array<uint8_t, 32> shortEntry{};
    const std::string shortName = ShortNameFor(name);
    std::memcpy(shortEntry.data(), shortName.data(), 11);
    shortEntry[11] = kAttrArchive;
    uint16_t date = 0, time = 0;
    FatTimeNow(date, time);
    PutLe16(&shortEntry[14], time);
    PutLe16(&shortEntry[16], date);
    PutLe16(&shortEntry[18], date);
    PutLe16(&shortEntry[22], time);
    PutLe16(&shortEntry[24], date);
    PutLe16(&shortEntry[26], static_cast<uint16_t>(cluster));
    PutLe32(&shortEntry[28], size);

    std::vector<std::array<uint8_t, 32>> entries;
    if (!IsPlainShortName(name)) {
        const std::u16string wide = Widen(name);
        // 13 UTF-16 units per entry; for example, a 20-character name needs 2.
        const size_t parts = (wide.size() + kLongNameChars - 1) / kLongNameChars;
        const uint8_t sum = ShortNameChecksum(shortEntry.data());
        // The 13 name slots are split across three byte ranges of a long-name entry.
        static constexpr int kCharOffsets[kLongNameChars] = {1,  3,  5,  7,  9,  14, 16,
                                                             18, 20, 22, 24, 28, 30};
        for (size_t part = parts; part-- > 0;) {
            std::array<uint8_t, 32> e{};
            // 0x40 flags the entry with the highest ordinal, which is written first.
            e[0] = static_cast<uint8_t>((part + 1) | (part + 1 == parts ? 0x40 : 0));
            e[11] = kAttrLongName;
            e[13] = sum;
            for (size_t k = 0; k < kLongNameChars; ++k) {
                const size_t at = part * kLongNameChars + k;
                // One 0 terminator follows the name, then 0xFFFF padding. For 20 units, part 1
                // holds units 13..19, then 0 and five 0xFFFF. A length that is a multiple of 13
                // gets no terminator.
                const uint16_t unit = at < wide.size() ? wide[at] : at == wide.size() ? 0 : 0xFFFF;
                PutLe16(&e[kCharOffsets[k]], unit);
            }
            entries.push_back(e);
        }
    }
    entries.push_back(shortEntry);
    return entries;
}

// Clusters 5,6,7,10 become two writes (5..7, then 10), each run capped at 64 clusters. The tail of
// the last cluster is zero-filled. Cluster n starts at FirstDataSector + (n-2) *
// sectorsPerCluster.
bool CFat16FileWriter::WriteData(const std::vector<uint32_t>& clusters,
                                 const std::vector<uint8_t>& data) {
    const uint32_t clusterBytes = m_layout.sectorsPerCluster * kSector;
    std::vector<uint8_t> run;
    size_t i = 0;
    while (i < clusters.size()) {
        // One transfer per run of consecutive clusters.
        size_t j = i + 1;
        while (j < clusters.size() && clusters[j] == clusters[j - 1] + 1 && j - i < 64) ++j;
        const size_t from = i * clusterBytes;
        const size_t bytes = (j - i) * clusterBytes;
        run.assign(bytes, 0);
        // `from` always lies inside the data, since the cluster count is the size rounded up to
        // whole clusters.
        std::memcpy(run.data(), data.data() + from, std::min(bytes, data.size() - from));
        const uint64_t sector =
            m_layout.FirstDataSector() + uint64_t{clusters[i] - 2} * m_layout.sectorsPerCluster;
        if (!WriteAt(sector, run.data(), static_cast<uint32_t>(bytes))) return false;
        i = j;
    }
    return true;
}

// An empty file gets no clusters and first cluster 0. Every refusal comes before anything is
// written, and in-memory changes are replaced by the next LoadVolume.
bool CFat16FileWriter::WriteFile(const std::string& name, const std::vector<uint8_t>& data) {
    if (name.empty() || data.size() > 0xFFFFFFFFu || !LoadVolume()) return false;
    const std::string shortName = ShortNameFor(name);
    if (ShortNameTaken(reinterpret_cast<const uint8_t*>(shortName.data()))) {
        ZR_TRACE("CFat16FileWriter - %s exists already\n", name.c_str());
        return false;
    }
    const uint32_t clusterBytes = m_layout.sectorsPerCluster * kSector;
    // Rounds up: 5000 bytes with 4096-byte clusters need 2.
    const auto count = static_cast<uint32_t>((data.size() + clusterBytes - 1) / clusterBytes);
    std::vector<uint32_t> clusters;
    if (!AllocateClusters(count, clusters)) {
        ZR_TRACE("CFat16FileWriter - no room for %zu bytes\n", data.size());
        return false;
    }
    const auto entries = BuildEntries(name, clusters.empty() ? 0 : clusters.front(),
                                      static_cast<uint32_t>(data.size()));
    const int slot = FindFreeEntries(entries.size());
    if (slot < 0) {
        ZR_TRACE("CFat16FileWriter - root directory full\n");
        return false;
    }
    // Each cluster points to the next; the last gets the end-of-chain mark.
    for (size_t k = 0; k < clusters.size(); ++k)
        PutLe16(&m_fat[clusters[k] * 2],
                k + 1 < clusters.size() ? static_cast<uint16_t>(clusters[k + 1]) : kEndOfChain);
    for (size_t k = 0; k < entries.size(); ++k)
        std::memcpy(&m_root[(slot + k) * 32], entries[k].data(), 32);

    // Data first, then the chains, then the entry: an interrupted copy leaves
    // at worst lost clusters, never an entry pointing at garbage.
    if (!WriteData(clusters, data)) return false;
    // The FAT copies lie back to back after the reserved sectors, and each gets the same table.
    for (uint32_t f = 0; f < m_layout.fatCount; ++f)
        if (!WriteAt(m_layout.reservedSectors + f * m_layout.fatSectors, m_fat.data(),
                     static_cast<uint32_t>(m_fat.size())))
            return false;
    return WriteAt(m_layout.FirstRootSector(), m_root.data(), static_cast<uint32_t>(m_root.size()));
}

}  // namespace zr
