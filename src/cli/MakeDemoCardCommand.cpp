// make-demo-card: formats a sparse card image in the recorder's layout and
// records simulated recordings into its slots.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "cli/CommandRegistry.h"
#include "sim/DemoMaker.h"

namespace zr::cli {
namespace {

// Each option name the planner knows is looked up, and absent ones keep the defaults in options.
// The first value ApplyOption rejects stops the loop, with the reason left in error.
bool ReadDemoOptions(const Args& args, sim::DemoOptions& options, std::string& error) {
    for (const char* name : sim::DemoPlanner::kOptionNames)
        if (auto v = args.Value(name);
            v && !sim::DemoPlanner::ApplyOption(name, *v, options, error))
            return false;
    return true;
}

// Sizes are shown in MiB, for example 3145728 bytes gives 3.00. The locked and damaged columns
// come from the plan's lock flags and power-loss setting.
void PrintRecordings(const sim::DemoReport& report) {
    std::printf("%-8s %-22s %3s %4s %6s %5s %6s %7s %8s\n", "slot", "kind", "fps", "secs", "frames",
                "group", "locked", "damaged", "MiB");
    for (const auto& r : report.recordings) {
        std::printf("%-8s %-22s %3u %4u %6u %5u %6s %7s %8.2f\n", r.name.c_str(),
                    sim::RecordingPlan::KindName(r.plan.kind), r.plan.fps, r.result.seconds,
                    r.result.frames, r.plan.groupKey, r.plan.lockFlags ? "yes" : "no",
                    r.plan.powerLoss ? "yes" : "no", r.result.bytes / 1048576.0);
    }
}

int RunMakeDemoCard(const Args& args) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "make-demo-card: give one IMAGE path\n");
        return 2;
    }
    const std::string image = args.Positional()[0];
    sim::DemoOptions options;
    std::string error;
    uint64_t size = sim::DemoMaker::kDefaultCardBytes;
    // --size is optional, and the default card size stands without it. A value that does not parse
    // exits 2 as a usage error.
    if (auto v = args.Value("size"); v && !sim::DemoPlanner::ParseByteSize(*v, size)) {
        std::fprintf(stderr, "make-demo-card: --size must be like 8G, 4096M or bytes\n");
        return 2;
    }
    if (!ReadDemoOptions(args, options, error)) {
        std::fprintf(stderr, "make-demo-card: %s\n", error.c_str());
        return 2;
    }
    // The timer covers planning and MakeCard only, not option parsing or the printing.
    const auto start = std::chrono::steady_clock::now();
    sim::DemoReport report;
    const bool ok = sim::DemoMaker::MakeCard(image, size, sim::DemoPlanner::Plan(options), report);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "make-demo-card: %s\n", report.error.c_str());
        return 1;
    }
    PrintRecordings(report);
    // st starts zeroed, so if stat fails both sizes print as 0.0.
    struct stat st {};
    ::stat(image.c_str(), &st);
    // st_size is the image's apparent size. st_blocks counts the 512-byte blocks actually
    // allocated, so the two differ by the sparse holes.
    std::printf("%s: %zu recordings in %u slots, %.1f GiB image using %.1f MiB on disk, %.1f s\n",
                image.c_str(), report.recordings.size(), report.slotCount,
                static_cast<double>(st.st_size) / (1ull << 30),
                static_cast<double>(st.st_blocks) * 512 / 1048576.0, seconds);
    return 0;
}

const CommandRegistrar kRegistrar{
    Command{"make-demo-card",
            "make-demo-card IMAGE [--size 8G] [--recordings N] [--seconds S] [--seed N] "
            "[--audio-rate 16160]",
            "format a sparse card image and record simulated recordings into its slots",
            {"size", "recordings", "seconds", "seed", "audio-rate"},
            RunMakeDemoCard}};

}  // namespace
}  // namespace zr::cli
