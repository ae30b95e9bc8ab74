// format: turns a card into the recorder's layout.
#include <cstdio>
#include <string>

#include "cli/CardCommand.h"
#include "cli/CardToolRun.h"
#include "cli/CommandRegistry.h"
#include "jobs/GroupJob.h"
#include "storage/CDiskSystem.h"
#include "storage/CHeaderTemplate.h"
#include "storage/FormatResult.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "format SOURCE --yes";

// 2097152 is 2^30 / 512, the number of 512-byte sectors in a GiB. For example, 62333952 sectors
// prints "62333952 sectors, 29.72 GiB".
std::string CardSize(uint64_t sectors) {
    char text[64];
    std::snprintf(text, sizeof text, "%llu sectors, %.2f GiB",
                  static_cast<unsigned long long>(sectors), sectors / 2097152.0);
    return text;
}

// Without --yes, the card is only identified so it can be checked and described, and nothing is
// written. With --yes, those checks are skipped and the format tool runs at once.
int RunFormat(const Args& args) {
    CardDrive drive;
    if (const int rc = ResolveCardDrive(args, "format", 1, kUsage, drive)) return rc;
    CDiskSystem disk;
    if (!args.Has("yes")) {
        int number = -1;
        uint32_t partition = 0;
        uint64_t sectors = 0;
        int32_t code = 0;
        // A failure with code -8 gets the too-small message; any other failure prints the disk
        // hint for the source.
        if (!disk.IdentifyCard(drive.letter, true, number, partition, sectors, code)) {
            if (code == -8)
                std::fprintf(stderr, "%s\n", text::kCardTooSmall);
            else
                PrintDiskHint(drive);
            return kExitFailed;
        }
        // A card above kMaxFormatSectors is refused before any confirmation is offered, since
        // --yes could not help.
        if (sectors > CDiskSystem::kMaxFormatSectors) {
            std::fprintf(stderr,
                         "%s is too large for the recorder's layout (%s; at most %llu sectors): "
                         "it cannot be formatted.\n",
                         drive.source.c_str(), CardSize(sectors).c_str(),
                         static_cast<unsigned long long>(CDiskSystem::kMaxFormatSectors));
            return kExitFailed;
        }
        return RefuseWithoutYes(
            "format", "rewrite " + drive.source + " (" + CardSize(sectors) +
                          ") in the recorder's layout: a small PC volume with a copy of this "
                          "program, empty firmware areas and 128 MiB recording slots. Everything "
                          "on the card is lost.");
    }
    UiMessage end;
    // The format runs with a freshly built header template; end receives the tool's final message.
    const bool started = RunCardTool("format", CARD_EVENT_FORMAT, drive.root,
                                     CHeaderTemplate::Build(), msg::kToolDone, end);
    // With no result (the tool did not start, or the payload is not a ToolResult), the outcome
    // falls back to Failed.
    const auto* result = started ? end.PayloadAs<msg::ToolResult>() : nullptr;
    const FormatResult outcome =
        result ? FormatResults::FromFormat(result->Succeeded, result->Code) : FormatResult::Failed;
    // A stop is reported on its own because it leaves the card unchanged.
    if (outcome == FormatResult::Stopped) {
        std::fprintf(stderr, "format: stopped before anything was written: %s is unchanged\n",
                     drive.source.c_str());
        return kExitFailed;
    }
    // The job's own record of what failed comes before the recorder's text.
    if (outcome != FormatResult::Formatted && result && !result->Reason.empty())
        std::fprintf(stderr, "format: %s: %s\n", drive.source.c_str(), result->Reason.c_str());
    // The refusal code and busy mount point default to 0 and empty when there is no result.
    PrintCardMessage(drive, FormatResults::MessageFor(outcome), outcome == FormatResult::Formatted,
                     result ? result->Refusal : 0, result ? result->BusyMountPoint : std::string());
    return outcome == FormatResult::Formatted ? 0 : kExitFailed;
}

const CommandRegistrar kRegistrar{Command{
    "format", kUsage, "format a card (image or device) in the recorder's layout", {}, RunFormat}};

}  // namespace
}  // namespace zr::cli
