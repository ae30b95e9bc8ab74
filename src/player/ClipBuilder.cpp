/*
 * Builds FileRecords from catalogue entries and groups them in one forward pass. Each record is
 * compared only with the one before it, so a clip's records stay contiguous. A record names its
 * row by index, and a row names its first record and its count.
 */
#include "player/ClipBuilder.h"

#include "engine/RecordingTime.h"

namespace zr {

// Code 7 and codes above 8 read as empty.
const char* ResolutionName(uint8_t code) {
    switch (code) {
        case 1:
            return "HD";
        case 2:
            return "VGA";
        case 3:
            return "NTSC";
        case 4:
            return "PAL";
        case 5:
            return "2CH";
        case 6:
            return "WVGA";
        case 8:
            return "Full HD";
        default:
            return "";
    }
}

FileRecord RecordFromEntry(const ZRFileInfo& entry) {
    const ZRAVIHeader& h = entry.Header;
    FileRecord r;
    r.startTime = LocalTimeFromBytes(h.StartTime);
    r.frames = h.TotalFrames;
    r.frameRate = h.FrameRate;
    // Integer seconds. A frame rate of 0 makes endTime equal to startTime and fraction 0. Example:
    // 1805 frames at 30 fps give whole 60 and fraction about 0.17.
    const int64_t whole = h.FrameRate ? h.TotalFrames / h.FrameRate : 0;
    r.endTime = r.startTime + whole;
    r.fraction = h.FrameRate ? static_cast<double>(h.TotalFrames) / h.FrameRate - whole : 0;
    r.lockFlags = h.LockFlags;
    r.slot = h.SlotIndex;
    r.damaged = h.Damaged ? 1 : 0;
    r.resolution = h.ResolutionCode;
    r.sizeMB = h.SizeMB;
    r.groupKey = static_cast<uint8_t>(h.GroupKey);
    r.duration = static_cast<double>(r.endTime - r.startTime);
    return r;
}

ClipList BuildClips(const std::vector<ZRFileInfo>& entries) {
    ClipList out;
    out.records.reserve(entries.size());
    for (size_t n = 0; n < entries.size(); ++n) {
        FileRecord r = RecordFromEntry(entries[n]);
        const int64_t length = r.endTime - r.startTime;
        bool newClip = n == 0;
        if (n > 0) {
            const FileRecord& p = out.records.back();
            // A fractional tail on the previous record counts as one more second. Example:
            // previous endTime 100 with fraction 0.5; a start at 103 gives gap 2 and joins, a
            // start at 104 gives gap 3 and breaks.
            const int64_t gap = r.startTime - p.endTime - (p.fraction > 0 ? 1 : 0);
            // A damaged record breaks only before itself, so only a clip's first record can be
            // damaged, and the row copies that record's flag.
            newClip = gap > 2 || r.damaged || r.groupKey != p.groupKey || r.Locked() != p.Locked();
        }
        if (newClip) {
            r.chainStart = r.startTime;
            r.chainEnd = r.endTime;
            r.clipFirstIndex = static_cast<int32_t>(n);
            r.clip = static_cast<int32_t>(out.rows.size());
            r.positionInClip = 1;
            ClipRow row;
            row.clip = r.clip;
            row.firstRecord = static_cast<int32_t>(n);
            row.chainStart = r.chainStart;
            row.locked = r.Locked();
            row.damaged = r.damaged != 0;
            row.resolution = r.resolution;
            out.rows.push_back(row);
        } else {
            const FileRecord& p = out.records.back();
            // The extra second depends on this record's own fraction. Example: previous chainEnd
            // 160, fraction 0.17 and length 60 give chainStart 161 and chainEnd 221.
            r.chainStart = p.chainEnd + (r.fraction >= 0.1 ? 1 : 0);
            r.chainEnd = r.chainStart + length;
            r.clipFirstIndex = 0;
            r.clip = p.clip;
            r.positionInClip = p.positionInClip + 1;
        }
        out.records.push_back(r);
        ClipRow& row = out.rows.back();
        ++row.recordCount;
        row.sizeMB += r.sizeMB;
        // Real time from the first start to the latest end, gaps included, so the value is
        // complete once the clip's last record has joined.
        row.length = r.endTime - out.records[static_cast<size_t>(row.firstRecord)].startTime;
    }
    return out;
}

bool ClipSuitsJob(const ClipRow& row, bool repair) {
    const bool damaged = row.damaged && !row.locked;
    return repair ? damaged : !damaged;
}

}  // namespace zr
