// restore: turns a recorder card back into one FAT32 volume for a PC.
#include <cstdio>

#include "cli/CardCommand.h"
#include "cli/CardToolRun.h"
#include "cli/CommandRegistry.h"
#include "jobs/GroupJob.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "restore SOURCE --yes";

int RunRestore(const Args& args) {
    CardDrive drive;
    if (const int rc = ResolveCardDrive(args, "restore", 1, kUsage, drive)) return rc;
    if (!args.Has("yes"))
        return RefuseWithoutYes("restore", "rewrite " + drive.source +
                                               " as one FAT32 volume for a PC. The recordings "
                                               "and settings on the card are lost.");
    UiMessage end;
    bool ok = RunCardTool("restore", CARD_EVENT_REMOVE_FORMAT, drive.root, {}, msg::kToolDone, end);
    const auto* result = end.PayloadAs<msg::ToolResult>();
    ok = ok && result && result->Succeeded;
    if (!ok && result && result->Refusal != 0) {
        PrintDiskHint(drive, result->Refusal, result->BusyMountPoint);
        return kExitFailed;
    }
    std::fprintf(ok ? stdout : stderr, "%s\n", ok ? text::kRemoveFinished : text::kRemoveFailed);
    return ok ? 0 : kExitFailed;
}

const CommandRegistrar kRegistrar{
    Command{"restore", kUsage, "restore a PC (FAT32) layout on a recorder card", {}, RunRestore}};

}  // namespace
}  // namespace zr::cli
