// speedtest: measures how fast the card reads and writes.
#include <cstdio>

#include "cli/CardCommand.h"
#include "cli/CommandRegistry.h"
#include "cli/ProgressBar.h"
#include "storage/CDiskSystem.h"

namespace zr::cli {
namespace {

// The same text is printed when arguments are missing and when the drive cannot be resolved.
constexpr const char* kUsage = "speedtest SOURCE --yes";

int RunSpeedtest(const Args& args) {
    CardDrive drive;
    // A nonzero result from ResolveCardDrive is already the exit status and is returned as it is.
    if (const int rc = ResolveCardDrive(args, "speedtest", 1, kUsage, drive)) return rc;
    // Without --yes nothing on the card is touched; the refusal only describes what the test would
    // do.
    if (!args.Has("yes"))
        return RefuseWithoutYes("speedtest", "read and rewrite in place 125 MiB near the end of " +
                                                 drive.source +
                                                 " and sector 0 (the data stays as it is)");
    CDiskSystem disk;
    SpeedTestResult result;
    // This stays -1 until SpeedTest returns, and any nonzero outcome counts as a failure.
    int32_t outcome = -1;
    {
        // The bar lives in its own block, so its destructor runs before anything below prints.
        ProgressBar bar("speedtest");
        outcome = disk.SpeedTest(drive.root, ProgressBar::Callback, &bar, &result);
    }
    if (outcome != 0) {
        PrintDiskHint(drive, &disk);
        return kExitFailed;
    }
    // Only the speed line goes to stdout; the timings and transfer mode go to stderr.
    std::printf("%s\n", CDiskSystem::SpeedMessage(text::kReadSpeed, result.readSpeed,
                                                  text::kWriteSpeed, result.writeSpeed)
                            .c_str());
    std::fprintf(stderr, "speedtest: read %llu ms, write %llu ms, %s\n",
                 static_cast<unsigned long long>(result.readMs),
                 static_cast<unsigned long long>(result.writeMs),
                 result.direct ? "direct transfers" : "buffered transfers, synced");
    return 0;
}

// The registrar is constructed as a namespace-scope static, so the command is registered before
// main runs.
const CommandRegistrar kRegistrar{
    Command{"speedtest",
            kUsage,
            "measure the card's read and write speed (rewrites data in place)",
            {},
            RunSpeedtest}};

}  // namespace
}  // namespace zr::cli
