#pragma once
// Groups the catalogue's recordings into clips, runs of consecutive
// recordings that belong together: a gap of more than two seconds, a damaged
// recording, another group key or a change between locked and unlocked
// starts a new clip. Inside a clip the recordings get a gap-free time line.
// The command line and the recording grid share it.
#include <cstdint>
#include <vector>

#include "engine/ZRFileInfo.h"

namespace zr {

struct FileRecord {
    int64_t startTime = 0;   // seconds since 1970, local time of the header
    int64_t endTime = 0;     // startTime + frames / frame rate
    int64_t chainStart = 0;  // on the clip's gap-free time line
    int64_t chainEnd = 0;
    double fraction = 0;         // frames / frame rate minus its whole seconds
    int32_t clipFirstIndex = 0;  // running number for a clip's first recording, else 0
    int32_t clip = 0;            // 0-based clip number
    int32_t positionInClip = 0;  // 1-based
    uint8_t lockFlags = 0;
    uint8_t slot = 0;
    double duration = 0;
    uint8_t damaged = 0;
    uint8_t resolution = 0;
    uint16_t sizeMB = 0;
    uint8_t groupKey = 0;
    uint32_t frames = 0;
    uint8_t frameRate = 0;

    bool Locked() const { return (lockFlags & 0x0A) != 0; }
};

struct ClipRow {
    int32_t clip = 0;
    int32_t firstRecord = 0;  // index of its first recording
    int32_t recordCount = 0;
    int64_t chainStart = 0;
    int64_t length = 0;  // last endTime - first startTime, seconds
    int64_t sizeMB = 0;
    bool locked = false;
    bool damaged = false;
    uint8_t resolution = 0;
};

struct ClipList {
    std::vector<FileRecord> records;
    std::vector<ClipRow> rows;
};

// Records and rows for entries in catalogue order.
ClipList BuildClips(const std::vector<ZRFileInfo>& entries);
// One record's catalogue fields and times (no clip fields).
FileRecord RecordFromEntry(const ZRFileInfo& entry);
// Whether a clip takes part in a group job: a repair takes the damaged
// clips, every other job the rest. A locked clip counts as locked, not as
// damaged.
bool ClipSuitsJob(const ClipRow& row, bool repair);
// "HD", "VGA", "NTSC", "PAL", "2CH", "WVGA", "Full HD"; "" for other codes.
const char* ResolutionName(uint8_t code);

}  // namespace zr
