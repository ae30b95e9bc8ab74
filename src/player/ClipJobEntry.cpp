/*
 * Turns a clip row into a job entry and a file name, both keyed on the row's first record.
 */
#include "player/ClipJobEntry.h"

#include "engine/RecordingTime.h"

namespace zr {

bool ClipJobEntry(const ClipList& clips, const ClipRow& row, const std::string& path,
                  JobEntry& entry) {
    // Reset first so that no field from an earlier use survives. An empty path succeeds without
    // calling SetPath.
    entry = JobEntry{};
    entry.Slot = clips.records[static_cast<size_t>(row.firstRecord)].slot;
    entry.First = static_cast<uint32_t>(row.firstRecord);
    entry.Count = static_cast<uint32_t>(row.recordCount);
    return path.empty() || entry.SetPath(path);
}

std::string ClipFileName(const ClipList& clips, const ClipRow& row, const char* prefix) {
    const FileRecord& first = clips.records[static_cast<size_t>(row.firstRecord)];
    // A negative start gets the fallback name, whose clip number is 1-based.
    if (first.startTime >= 0)
        return std::string(prefix) + FormatLocalTime(first.startTime, "%Y-%m-%d-%H-%M-%S");
    return std::string(prefix) + "unknown-time-clip" + std::to_string(row.clip + 1) + "-slot" +
           std::to_string(first.slot);
}

}  // namespace zr
