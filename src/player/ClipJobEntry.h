#pragma once
// The job entry of one clip row: the group jobs (backup, KML, delete, unlock,
// repair) of the window and of the command line take their recordings this
// way. An entry covers the clip's recordings from its first, in catalogue
// order, starting at the first recording's slot.
#include <string>

#include "jobs/JobEntry.h"
#include "player/ClipBuilder.h"

namespace zr {

// Fills `entry` for `row` of `clips` (slot, first, count; the output path
// when `path` is not empty). False when the path does not fit an entry: the
// entry then has no path.
bool ClipJobEntry(const ClipList& clips, const ClipRow& row, const std::string& path,
                  JobEntry& entry);

// The name (no folder, no extension) of the files a job writes for `row`:
// `prefix` and its first recording's start, "F2024-03-15-08-30-00". A start
// the recorder's clock cannot hold gets no made-up date (it would read as
// 1970): the clip and slot name it, "Funknown-time-clip3-slot12".
std::string ClipFileName(const ClipList& clips, const ClipRow& row, const char* prefix);

}  // namespace zr
