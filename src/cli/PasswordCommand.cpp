// password: checks, sets or clears the card password.
#include <cstdio>

#include "cli/CardCommand.h"
#include "cli/CommandRegistry.h"
#include "cli/PasswordInput.h"
#include "storage/CDiskSystem.h"
#include "storage/PasswordResult.h"

namespace zr::cli {
namespace {

// The usage text printed on a usage error and registered with the command; exactly one of --check,
// --set and --clear is allowed, and --clear also needs --old.
constexpr const char* kUsage =
    "password SOURCE (--check PW | --set NEW [--old OLD] | --clear --old OLD) "
    "[--password-stdin] [--yes]";

// Turns a CheckPassword result into a message and an exit status: 0 prints "password accepted" and
// returns 0; -4, -8 and -13 each print a fixed text; any other code prints the disk hint for the
// drive. Every nonzero code returns kExitFailed.
int ReportCheck(const CardDrive& drive, int32_t result) {
    switch (result) {
        case 0:
            std::printf("password accepted\n");
            return 0;
        case -4:
            std::fprintf(stderr, "The password is not correct !!\n");
            return kExitFailed;
        case -8:
            std::fprintf(stderr, "%s\n", text::kCardTooSmall);
            return kExitFailed;
        case -13:
            std::fprintf(stderr, "%s\n", text::kNoPrivilege);
            return kExitFailed;
        default:
            PrintDiskHint(drive);
            return kExitFailed;
    }
}

// Only PasswordResult::Set succeeds. Any other result from PasswordResults::FromSet is printed
// through PrintCardResult with the text chosen for that result.
int ReportSet(const CardDrive& drive, const CDiskSystem& disk, int32_t code) {
    const PasswordResult result = PasswordResults::FromSet(code);
    if (result == PasswordResult::Set) {
        std::printf("%s\n", text::kPasswordFinished);
        return 0;
    }
    // A locked card: the step and the system's reason first.
    if (result == PasswordResult::CardLocked && !disk.FailureReason().empty())
        std::fprintf(stderr, "%s: %s\n", drive.source.c_str(), disk.FailureReason().c_str());
    // A locked card also ends up here, after its reason line, so the step's own message is always
    // printed.
    PrintCardResult(drive, disk, PasswordResults::MessageFor(result).textId);
    return kExitFailed;
}

// The checks run in a fixed order: mode count, then the drive, then --old, and only then the
// mode's own password. When both come from standard input, the old password is therefore read
// before the checked or new one.
int RunPassword(const Args& args) {
    // The bools add up to the number of modes given, so --check with --set gives 2 and is a usage
    // error.
    const int modes = args.Has("check") + args.Has("set") + args.Has("clear");
    if (modes != 1 || (args.Has("clear") && !args.Has("old"))) {
        std::fprintf(stderr, "password: usage: zurizo-cli %s\n", kUsage);
        return kExitUsage;
    }
    CardDrive drive;
    // A nonzero status from ResolveCardDrive is returned unchanged.
    if (const int rc = ResolveCardDrive(args, "password", 1, kUsage, drive)) return rc;
    // Standard input gives the old password first, then the checked or new one.
    const auto old = PasswordOption(args, "old");
    // The option is present but no value came back, so standard input ended while a "-" value was
    // being read.
    if (args.Has("old") && !old) {
        std::fprintf(stderr, "password: no old password on standard input\n");
        return kExitUsage;
    }
    CDiskSystem disk;
    if (args.Has("check")) {
        const auto typed = PasswordOption(args, "check");
        if (!typed) {
            std::fprintf(stderr, "password: no password on standard input\n");
            return kExitUsage;
        }
        // Check mode returns here and never reaches the --yes check or SetPassword.
        return ReportCheck(drive, disk.CheckPassword(drive.root, *typed));
    }
    // fresh stays empty only in --clear mode, because --set rejects an empty value. Both the --yes
    // text and the new password passed to SetPassword follow from that.
    std::string fresh;
    if (args.Has("set")) {
        const auto value = PasswordOption(args, "set");
        // An empty new password is refused, so clearing goes only through --clear and its required
        // --old.
        if (!value || value->empty()) {
            std::fprintf(stderr, "password: the new password is empty; use --clear\n");
            return kExitUsage;
        }
        fresh = *value;
    }
    // Without --yes nothing is written, and the refusal names the change that was not made.
    if (!args.Has("yes"))
        return RefuseWithoutYes(
            "password", fresh.empty() ? "clear the card password" : "store a new card password");
    // Without --old, which only --set allows, an empty old password is passed.
    const int32_t result = disk.SetPassword(drive.root, old.value_or(""), fresh);
    return ReportSet(drive, disk, result);
}

// The listed names are the options this command reads through PasswordOption and so through
// Args::Value.
const CommandRegistrar kRegistrar{
    Command{"password",
            kUsage,
            "check, set or clear the card password ('-' reads it from standard input with "
            "--password-stdin)",
            {"check", "set", "old"},
            RunPassword}};

}  // namespace
}  // namespace zr::cli
