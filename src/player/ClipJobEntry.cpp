#include "player/ClipJobEntry.h"

namespace zr {

bool ClipJobEntry(const ClipList& clips, const ClipRow& row, const std::string& path,
                  JobEntry& entry) {
    entry = JobEntry{};
    entry.Slot = clips.records[static_cast<size_t>(row.firstRecord)].slot;
    entry.First = static_cast<uint32_t>(row.firstRecord);
    entry.Count = static_cast<uint32_t>(row.recordCount);
    return path.empty() || entry.SetPath(path);
}

}  // namespace zr
