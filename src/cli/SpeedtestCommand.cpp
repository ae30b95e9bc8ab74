// speedtest: measures how fast the card reads and writes.
#include <cstdio>

#include "cli/CardCommand.h"
#include "cli/CardToolRun.h"
#include "cli/CommandRegistry.h"
#include "jobs/GroupJob.h"
#include "storage/CDiskSystem.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "speedtest SOURCE --yes";

int RunSpeedtest(const Args& args) {
    CardDrive drive;
    if (const int rc = ResolveCardDrive(args, "speedtest", 1, kUsage, drive)) return rc;
    if (!args.Has("yes"))
        return RefuseWithoutYes("speedtest", "read and rewrite in place 125 MiB near the end of " +
                                                 drive.source +
                                                 " and sector 0 (the data stays as it is)");
    UiMessage end;
    const bool ran =
        RunCardTool("speedtest", CARD_EVENT_SPEED_TEST, drive.root, {}, msg::kSpeedTestDone, end);
    const auto* result = end.PayloadAs<msg::SpeedTestResult>();
    if (!ran || !result || result->Result != 0) {
        if (result)
            PrintDiskHint(drive, result->Refusal, result->BusyMountPoint);
        else
            PrintDiskHint(drive);
        return kExitFailed;
    }
    std::printf("%s\n", CDiskSystem::SpeedMessage(text::kReadSpeed, result->ReadKBps,
                                                  text::kWriteSpeed, result->WriteKBps)
                            .c_str());
    std::fprintf(stderr, "speedtest: read %llu ms, write %llu ms, %s\n",
                 static_cast<unsigned long long>(result->ReadMs),
                 static_cast<unsigned long long>(result->WriteMs),
                 result->Direct ? "direct transfers" : "buffered transfers, synced");
    return 0;
}

const CommandRegistrar kRegistrar{
    Command{"speedtest",
            kUsage,
            "measure the card's read and write speed (rewrites data in place)",
            {},
            RunSpeedtest}};

}  // namespace
}  // namespace zr::cli
