/*
 * Turns the raw table and lock map into the listed recordings and the skipped entries with
 * reasons, checking each taken entry in table order against the cluster limit and the names and
 * slots already listed.
 */
#include "storage/SlotTable.h"

#include <cctype>
#include <cstring>
#include <set>

#include "storage/ZrfsLayout.h"

namespace zr {
namespace {

// Why a taken entry is no recording of the list, or null when it is one.
const char* NotOrdinary(const DirFileEntry& e, uint64_t clusterLimit) {
    // A free, deleted or D-marked entry is named as such before the name and cluster tests run.
    const uint8_t first = e.bytes[0];
    if (first == 0) return "free entry";
    if (first == 0xE5) return "deleted entry";
    if (first == 'D') return "entry marked D";
    if (!std::isalnum(first)) return "entry without a name";
    const uint32_t cluster = e.FirstCluster();
    if (cluster < 2) return "first cluster below 2";
    if (clusterLimit != 0 && cluster >= clusterLimit) return "slot beyond the card's end";
    return nullptr;
}

// Eleven name bytes, with non-printable ones shown as '?'.
std::string PrintableName(const DirFileEntry& e) {
    std::string name;
    for (size_t i = 0; i < 11; ++i) {
        const uint8_t c = e.bytes[i];
        name += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return name;
}

}  // namespace

uint64_t SlotTable::ClusterLimit(uint64_t tableOffset, uint64_t cardBytes) {
    // Example: a card 65536 bytes past the table gives 2 + 2 = 4, so clusters 2 and 3 fit; a card
    // ending at or before the table gives 2, which rejects every cluster.
    if (cardBytes <= tableOffset) return 2;
    return 2 + (cardBytes - tableOffset) / zrfs::kClusterSize;
}

SlotTable SlotTable::Parse(const uint8_t* table, const uint8_t* lockMap, uint64_t clusterLimit) {
    SlotTable out;
    std::set<std::string> names;
    std::set<uint32_t> clusters;
    uint32_t position = 0;  // lock-map position of the next taken entry
    for (uint32_t i = 0; i < zrfs::kTableEntries; ++i) {
        DirFileEntry e;
        std::memcpy(e.bytes.data(), table + i * 32, 32);
        if (!e.IsRecording()) continue;
        const uint32_t slot = position++;
        const char* why = NotOrdinary(e, clusterLimit);
        // Names compare on their first 8 bytes, and only listed entries enter the sets, so a later
        // entry with a skipped entry's name or slot can still be listed.
        const std::string key = e.Name().substr(0, 8);
        if (!why && names.count(key)) why = "name of an earlier entry";
        if (!why && clusters.count(e.FirstCluster())) why = "slot of an earlier entry";
        if (why) {
            out.m_skipped.push_back({i, PrintableName(e), why});
            continue;
        }
        names.insert(key);
        clusters.insert(e.FirstCluster());
        // Positions beyond the 512-byte lock map have no flags.
        const bool mapped = lockMap && 2 * slot + 1 < zrfs::kSectorSize;
        // Each position owns two lock-map bytes: for slot 3, byte 7 goes to byte 11 and byte 6 to
        // bytes 24..25; with no lock map both are 0.
        e.bytes[11] = mapped ? lockMap[2 * slot + 1] : 0;
        e.bytes[12] = static_cast<uint8_t>(slot);
        zrfs::PutLe16(&e.bytes[24], mapped ? lockMap[2 * slot] : 0);
        out.m_recordings.push_back(e);
    }
    return out;
}

}  // namespace zr
