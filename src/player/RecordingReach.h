#pragma once
// The times of a recording that a seek can show, from the catalogue's frame
// count (bounded by the frames the recording's index lists, never the raw
// header value). A recording without an index (the recorder lost power
// before writing it) cannot be sought: the player shows its first frame
// only. Both the snapshot command and the window's snapshot refuse a time
// outside this reach instead of saving another frame under it.
#include <cstdint>

#include "engine/ZRFileInfo.h"

namespace zr {

struct RecordingReach {
    uint32_t frames = 0;  // frames a seek reaches (0: no such recording)
    int32_t frameRate = 0;
    bool indexed = false;  // false: only the first frame can be shown

    static RecordingReach Of(const ZRFileInfo& entry);
    // Catalogue entry `index` of the current player (frames 0 when none).
    static RecordingReach OfEntry(int index);

    bool ReachesFrame(uint64_t frame) const { return frame < frames; }
    // Whether the frame shown at `seconds` from the start is reachable.
    bool ReachesTime(double seconds) const;
    // The recording's length in seconds (0 without an index or a frame rate).
    double Seconds() const;
};

}  // namespace zr
