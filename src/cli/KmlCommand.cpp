// kml: the GPS track of each chosen clip as a KML 2.2 document.
#include "cli/CommandRegistry.h"
#include "cli/TrackCommand.h"
#include "jobs/KmlExportJob.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage =
    "kml SOURCE --out DIR [--clips N[,M...] | --all] [--icon URL] [--password-stdin]";

int RunKml(const Args& args) {
    auto job = std::make_unique<KmlExportJob>();
    job->SetIconHref(args.ValueOr("icon", ""));
    return RunTrackCommand(args, "kml", kUsage, std::move(job));
}

const CommandRegistrar kRegistrar{
    Command{"kml",
            kUsage,
            "write the GPS track of clips of a card or of recording files as KML documents "
            "(--icon: the placemark's icon address)",
            {"out", "clips", "icon"},
            RunKml}};

}  // namespace
}  // namespace zr::cli
