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

}  // namespace zr
