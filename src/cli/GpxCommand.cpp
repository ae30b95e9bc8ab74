// gpx: the GPS track of each chosen clip as a GPX 1.1 document.
#include "cli/CommandRegistry.h"
#include "cli/TrackCommand.h"
#include "jobs/GpxExportJob.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "gpx SOURCE --out DIR [--clips N[,M...] | --all] [--password-stdin]";

int RunGpx(const Args& args) {
    return RunTrackCommand(args, "gpx", kUsage, std::make_unique<GpxExportJob>());
}

const CommandRegistrar kRegistrar{
    Command{"gpx",
            kUsage,
            "write the GPS track of clips of a card or of recording files as GPX documents, one "
            "track segment per recording",
            {"out", "clips"},
            RunGpx}};

}  // namespace
}  // namespace zr::cli
