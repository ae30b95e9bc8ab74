// restore: turns a recorder card back into one FAT32 volume for a PC.
#include <cstdio>

#include "cli/CardCommand.h"
#include "cli/CardToolRun.h"
#include "cli/CommandRegistry.h"
#include "jobs/GroupJob.h"
#include "platform/SystemError.h"
#include "storage/FormatResult.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "restore SOURCE --yes";

int RunRestore(const Args& args) {
    CardDrive drive;
    // A nonzero code from ResolveCardDrive is returned as is.
    if (const int rc = ResolveCardDrive(args, "restore", 1, kUsage, drive)) return rc;
    // Nothing is written without --yes, and the refusal text states that the card's contents are
    // lost.
    if (!args.Has("yes"))
        return RefuseWithoutYes("restore", "rewrite " + drive.source +
                                               " as one FAT32 volume for a PC. The recordings "
                                               "and settings on the card are lost.");
    UiMessage end;
    // The tool runs with CARD_EVENT_REMOVE_FORMAT, and its kToolDone message is placed in end.
    const bool started =
        RunCardTool("restore", CARD_EVENT_REMOVE_FORMAT, drive.root, {}, msg::kToolDone, end);
    // If the tool did not start, or the end message carries no ToolResult, result stays null, and
    // that counts as Failed.
    const auto* result = started ? end.PayloadAs<msg::ToolResult>() : nullptr;
    const RestoreResult outcome =
        result ? FormatResults::FromRestore(result->Succeeded, result->Refusal, result->HalfWritten)
               : RestoreResult::Failed;
    // A half-written card is reported first with the system error, or with a fallback text when
    // none was given.
    if (outcome == RestoreResult::HalfWritten) {
        // The real reason and what the card holds now, before the recorder's text.
        const std::string why = SystemFailureText(result->SystemError);
        std::fprintf(stderr,
                     "restore: %s: writing failed (%s): the card is half-written and holds "
                     "neither the recorder's layout nor a PC volume now; run restore (or "
                     "format) again once the fault is mended\n",
                     drive.source.c_str(), why.empty() ? "no system error given" : why.c_str());
    } else if (outcome == RestoreResult::Failed && result && result->SystemError != 0) {
        std::fprintf(stderr, "restore: %s: %s: nothing was changed\n", drive.source.c_str(),
                     SystemFailureText(result->SystemError).c_str());
    }
    // With no result, the refusal 0 and an empty mount point are passed.
    PrintCardMessage(drive, FormatResults::MessageFor(outcome), outcome == RestoreResult::Restored,
                     result ? result->Refusal : 0, result ? result->BusyMountPoint : std::string());
    // Only Restored exits 0.
    return outcome == RestoreResult::Restored ? 0 : kExitFailed;
}

const CommandRegistrar kRegistrar{
    Command{"restore", kUsage, "restore a PC (FAT32) layout on a recorder card", {}, RunRestore}};

}  // namespace
}  // namespace zr::cli
