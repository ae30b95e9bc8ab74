#pragma once
// The kml and gpx commands: one track document per chosen clip, named after
// the clip's start time, written into --out.
#include <memory>

#include "cli/Args.h"
#include "jobs/TrackExportJob.h"

namespace zr::cli {

// job: the export job with its settings; the command hands it the lookup.
int RunTrackCommand(const Args& args, const char* command, const char* usage,
                    std::unique_ptr<TrackExportJob> job);

}  // namespace zr::cli
