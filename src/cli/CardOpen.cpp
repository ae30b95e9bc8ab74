/*
 * Opens a card for a command the way the window does and explains any failure on standard error.
 * WithPassword runs any opener under the password rules. Mount uses it with CardOpener::Open and,
 * on failure, prints up to three lines in this order: the system reason (skipped for a wrong
 * password), then "COMMAND: SOURCE: meaning" from Text, then the recorder's own message through
 * PrintCardMessage. card-info calls the same pieces itself so it can word its own lines.
 */
#include "cli/CardOpen.h"

#include "cli/CardCommand.h"
#include "platform/SystemError.h"

#include <unistd.h>

#include <cstdio>

#include "cli/PasswordInput.h"
#include "storage/QDiskSystem.h"

namespace zr::cli {

CardOpenOutcome CardOpen::WithPassword(const Args& args, const Opener& open) {
    // With --password-stdin there is exactly one attempt; when no line can be read, the empty
    // password is tried.
    if (args.Has("password-stdin")) {
        const auto given = ReadSecretLine("card password");
        return open(given.value_or(""));
    }
    // Without --password-stdin the card is first tried with no password, so an unprotected card
    // never prompts.
    CardOpenOutcome outcome = open("");
    // The user is asked only when standard input and standard error are both terminals; in a pipe
    // or script the first outcome is returned as is.
    const bool interactive = ::isatty(0) && ::isatty(2);
    // This allows up to three more tries, so at most four opens in all. It stops early on any
    // result other than WrongPassword, or when no line can be read.
    for (int ask = 0; ask < 3 && interactive && outcome.result == CardOpenResult::WrongPassword;
         ++ask) {
        const auto typed = ReadSecretLine("card password");
        if (!typed) break;
        outcome = open(*typed);
    }
    return outcome;
}

bool CardOpen::Mount(const Args& args, const char* command, const std::string& source, char letter,
                     QDiskSystem& card) {
    const CardOpenOutcome outcome = WithPassword(args, [&](const std::string& password) {
        return CardOpener::Open(card, letter, password);
    });
    if (outcome.result == CardOpenResult::Opened) return true;
    // A wrong password is the card's answer, not a system failure, so the system reason line is
    // skipped for it.
    if (outcome.result != CardOpenResult::WrongPassword) PrintSystemReason(command, source);
    std::fprintf(stderr, "%s: %s: %s\n", command, source.c_str(), Text(outcome.result));
    PrintRecorderMessage(source, outcome);
    return false;
}

void CardOpen::PrintRecorderMessage(const std::string& source, const CardOpenOutcome& outcome) {
    // The window's message for the same failure, chosen by the same rule.
    CardDrive drive;
    drive.source = source;
    // Only the source is set on the drive. Success is false and there is no refusal or busy mount
    // point, so only the message itself is printed.
    PrintCardMessage(drive, CardOpener::MessageFor(outcome, 0, false), false, 0, std::string());
}

void CardOpen::PrintSystemReason(const char* command, const std::string& source) {
    // An empty text means there is no system error to report, and then no line is printed.
    const std::string failure = SystemFailureText(LastSystemError());
    if (!failure.empty())
        std::fprintf(stderr, "%s: %s: %s\n", command, source.c_str(), failure.c_str());
}

const char* CardOpen::Text(CardOpenResult result) {
    switch (result) {
        case CardOpenResult::Opened:
            return "mounted";
        case CardOpenResult::WrongPassword:
            return "wrong password: the card is protected (give its password on standard input "
                   "with --password-stdin)";
        case CardOpenResult::AccessDenied:
            return "access denied: no permission to open the card";
        case CardOpenResult::CardTooSmall:
            return "The card capacity can't be less than 2G !!";
        case CardOpenResult::CardNotFound:
            return "the card cannot be opened or queried";
        case CardOpenResult::Unreadable:
            return "sector 0 is unreadable or has no boot signature";
        case CardOpenResult::UnknownFileSystem:
            return "a boot record is unreadable, unsigned or of an unknown type";
        case CardOpenResult::NotRecorderCard:
            return "not a card in the recorder's format (no ZRFS label)";
        case CardOpenResult::TableUnreadable:
            return "the recording table cannot be read or located";
        case CardOpenResult::UnfinishedFormat:
            return "the format did not finish: format the card again (format SOURCE --yes)";
    }
    // Reached only for a value outside the listed cases.
    return "the card cannot be opened";
}

}  // namespace zr::cli
