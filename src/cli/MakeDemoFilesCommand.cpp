// make-demo-files: writes simulated recordings as PC files (ordinary AVI
// files with the vendor chunks appended).
#include <cstdio>

#include "cli/CommandRegistry.h"
#include "sim/DemoMaker.h"

namespace zr::cli {
namespace {

// Options are handled as in make-demo-card, but no card size applies. The planned recordings
// become loose files in DIR.
int RunMakeDemoFiles(const Args& args) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "make-demo-files: give one DIR\n");
        return 2;
    }
    sim::DemoOptions options;
    // A PC copy of a recording cut by a power loss is only made on request.
    options.withDamaged = args.Has("with-damaged");
    std::string error;
    for (const char* name : sim::DemoPlanner::kOptionNames) {
        if (auto v = args.Value(name);
            v && !sim::DemoPlanner::ApplyOption(name, *v, options, error)) {
            std::fprintf(stderr, "make-demo-files: %s\n", error.c_str());
            return 2;
        }
    }
    sim::DemoReport report;
    const std::string folder = args.Positional()[0];
    // Any failure exits 1 with the maker's reason from the report.
    if (!sim::DemoMaker::MakeFiles(folder, sim::DemoPlanner::Plan(options), report)) {
        std::fprintf(stderr, "make-demo-files: %s\n", report.error.c_str());
        return 1;
    }
    // Each name is printed joined to DIR with '/', and a plan cut by a power loss gets a note.
    for (const auto& r : report.recordings)
        std::printf("%s/%s  %s  %u fps  %u frames  %u s  group %u%s\n", folder.c_str(),
                    r.name.c_str(), sim::RecordingPlan::KindName(r.plan.kind), r.plan.fps,
                    r.result.frames, r.result.seconds, r.plan.groupKey,
                    r.plan.powerLoss ? "  (cut by a power loss)" : "");
    return 0;
}

// --with-damaged is read as a flag through Has and is absent from the option-name list.
const CommandRegistrar kRegistrar{
    Command{"make-demo-files",
            "make-demo-files DIR [--recordings N] [--seconds S] [--seed N] [--audio-rate 16160] "
            "[--with-damaged]",
            "write simulated recordings as PC files (AVI with the vendor chunks)",
            {"recordings", "seconds", "seed", "audio-rate"},
            RunMakeDemoFiles,
            true}};

}  // namespace
}  // namespace zr::cli
