#pragma once
// The one reading of the card's slot table and lock map, shared by the
// mounted card (catalogue, playback) and every job that writes to the card,
// so that a job acts exactly on the recordings the list shows.
//
// Lock-map positions follow the mount's rule: every entry with the archive
// attribute and neither the directory nor the high reserved bit takes the
// next position. Of those, an entry is listed as a recording only when it is
// an ordinary one: a name that begins with a letter or digit (not a free
// entry 0 / 0xE5, nor a "D" entry), a first cluster inside the card, and a
// name and slot no earlier listed entry has. The others keep their position
// (the lock map stays bound as the recorder wrote it) and are reported.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/DirFileEntry.h"

namespace zr {

class SlotTable {
  public:
    struct SkippedEntry {
        uint32_t tablePosition = 0;  // 0..255 in the table
        std::string name;            // the entry's name bytes as they are
        std::string reason;          // why it is not a recording of the list
    };

    // table: 8192 bytes; lockMap: 512 bytes or null (all unlocked). Clusters
    // at or above clusterLimit lie beyond the card (0: no limit).
    static SlotTable Parse(const uint8_t* table, const uint8_t* lockMap, uint64_t clusterLimit);

    // The listed recordings in table order; byte 11 holds the lock flags,
    // byte 12 the lock-map position (the slot index), bytes 24..25 the first
    // lock-map byte.
    const std::vector<DirFileEntry>& Recordings() const { return m_recordings; }
    const std::vector<SkippedEntry>& Skipped() const { return m_skipped; }

    // The cluster limit of a card of cardBytes whose table lies at tableOffset.
    static uint64_t ClusterLimit(uint64_t tableOffset, uint64_t cardBytes);

  private:
    std::vector<DirFileEntry> m_recordings;
    std::vector<SkippedEntry> m_skipped;
};

}  // namespace zr
