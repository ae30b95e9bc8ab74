/*
 * Shared helpers of the card commands. ResolveCardDrive checks the count of positionals and
 * registers the source under a drive letter. The print functions turn a disk operation's outcome
 * into text on standard error. PrintDiskHint with a disk first prints the most specific reason it
 * has, a layout problem or else the recorded failure or system error, and then the hint for the
 * refusal. PrintCardResult and PrintCardMessage map the recorder's text numbers to strings and
 * fall back to the hint when no text applies.
 */
#include "cli/CardCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/CardSource.h"
#include "platform/SystemError.h"
#include "storage/CDiskSystem.h"

namespace zr::cli {

int ResolveCardDrive(const Args& args, const char* command, size_t positionals, const char* usage,
                     CardDrive& drive) {
    // An exact count is required, not a minimum, and the source is taken from the first
    // positional.
    if (args.Positional().size() != positionals) {
        std::fprintf(stderr, "%s: usage: zurizo-cli %s\n", command, usage);
        return kExitUsage;
    }
    drive.source = args.Positional()[0];
    std::string error;
    drive.letter = RegisterCardSource(drive.source, error);
    // A letter of 0 means registration failed, with the reason left in error.
    if (!drive.letter) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return kExitFailed;
    }
    drive.root = CDiskSystem::DriveRoot(drive.letter);
    return 0;
}

void PrintDiskHint(const CardDrive& drive, const CDiskSystem* disk) {
    // The real reason first, then the recorder's own message.
    // The operation's own record of its failure comes first: the thread's
    // last error may be a later step's (a successful open clears it).
    const std::string failure = disk && !disk->FailureReason().empty()
                                    ? disk->FailureReason()
                                    : SystemFailureText(LastSystemError());
    // A layout problem replaces every other reason. The failure text is printed only when there is
    // no refusal, because the refusal's own hint below says more; without a disk the system error
    // text is printed.
    if (disk && !disk->LayoutProblem().empty())
        std::fprintf(stderr, "%s: %s: nothing was changed.\n", drive.source.c_str(),
                     disk->LayoutProblem().c_str());
    else if (!failure.empty() && (!disk || disk->LastRefusal() == 0))
        std::fprintf(stderr, "%s: %s\n", drive.source.c_str(), failure.c_str());
    // The hint always follows; with no disk it gets refusal 0 and prints the general line asking
    // the user to check the disk.
    PrintDiskHint(drive, disk ? disk->LastRefusal() : 0,
                  disk ? disk->BusyMountPoint() : std::string());
}

void PrintDiskHint(const CardDrive& drive, int32_t refusal, const std::string& busyMountPoint) {
    if (refusal == CDiskSystem::kCardTooLarge) {
        std::fprintf(
            stderr,
            "%s is too large for the recorder's layout (at most %llu sectors, about 64 GiB): "
            "nothing was changed.\n",
            drive.source.c_str(), static_cast<unsigned long long>(CDiskSystem::kMaxFormatSectors));
        return;
    }
    if (refusal == CDiskSystem::kCardTooSmallToRestore) {
        std::fprintf(stderr,
                     "%s is smaller than a PC (FAT32) volume (at least %llu sectors): nothing "
                     "was changed.\n",
                     drive.source.c_str(),
                     static_cast<unsigned long long>(CDiskSystem::kMinimumRestoreSectors));
        return;
    }
    if (refusal == CDiskSystem::kCardInUse) {
        std::fprintf(stderr,
                     "%s is still mounted at %s and cannot be unmounted (a file on it may be "
                     "open): nothing was changed.\n",
                     drive.source.c_str(), busyMountPoint.c_str());
        return;
    }
    // Reached for refusal 0 and for any refusal number not handled above.
    std::fprintf(stderr, "Please make sure your disk is %s .\n", drive.source.c_str());
}

// Unknown numbers give an empty string, which PrintCardResult takes as the cue to print the disk
// hint instead; for example 999 leads to the hint.
const char* CardResultText(int32_t textId) {
    switch (textId) {
        case 301:
            return text::kDiskNotFormatted;
        case 302:
            return text::kNoVideoData;
        case 306:
            return text::kFormatFinished;
        case 312:
            return text::kFirmwareFinished;
        case 313:
            return text::kNotValidFile;
        case 315:
            return text::kMemoryAllocFailed;
        case 316:
            return text::kPasswordFinished;
        case 318:
            return text::kEnterOldPassword;
        case 320:
            return text::kOldPasswordWrong;
        case 321:
            return text::kPasswordWrong;
        case 323:
            return text::kRemoveFinished;
        case 324:
            return text::kRemoveFailed;
        case 328:
            return text::kCardLocked;
        case 332:
            return text::kCardTooSmall;
        case 355:
            return text::kFileNotFound;
        case 357:
            return text::kNoPrivilege;
        case 761:
            return text::kFormatDidNotFinish;
        default:
            return "";
    }
}

void PrintCardResult(const CardDrive& drive, const CDiskSystem& disk, int32_t textId) {
    const char* text = CardResultText(textId);
    if (*text == 0) {
        PrintDiskHint(drive, &disk);
        return;
    }
    std::fprintf(stderr, "%s\n", text);
}

void PrintCardMessage(const CardDrive& drive, const CardResultMessage& message, bool succeeded,
                      int32_t refusal, const std::string& busyMountPoint) {
    // kDiskHintText asks for the hint rather than a string. Other texts go to standard output on
    // success and to standard error otherwise, and a follow-up text always goes to standard error.
    if (message.textId == kDiskHintText)
        PrintDiskHint(drive, refusal, busyMountPoint);
    else if (message.textId != 0)
        std::fprintf(succeeded ? stdout : stderr, "%s\n", CardResultText(message.textId));
    if (message.nextTextId != 0) std::fprintf(stderr, "%s\n", CardResultText(message.nextTextId));
}

// Prints what would change on standard output and the refusal on standard error, then returns
// kExitNotConfirmed.
int RefuseWithoutYes(const char* command, const std::string& wouldChange) {
    std::printf("%s: would %s\n", command, wouldChange.c_str());
    std::fprintf(stderr, "%s: nothing written; add --yes to go ahead\n", command);
    return kExitNotConfirmed;
}

}  // namespace zr::cli
