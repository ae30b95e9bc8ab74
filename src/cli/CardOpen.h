#pragma once
// Every command that opens a card opens it as the window does: the card
// password first, then the mount. The password comes from one line of
// standard input with --password-stdin; without it the card is tried with no
// password and, on a terminal, the user is asked (without echo).
#include <functional>
#include <string>

#include "cli/Args.h"
#include "storage/CardOpener.h"

namespace zr::cli {

class CardOpen {
  public:
    using Opener = std::function<CardOpenOutcome(const std::string& password)>;

    // Runs `open` with the password as above (at most three asks on a terminal).
    static CardOpenOutcome WithPassword(const Args& args, const Opener& open);
    // The process's card (QDiskSystem::Instance()) or `card`, opened through
    // CardOpener; prints "COMMAND: SOURCE: why" and returns false when it fails.
    static bool Mount(const Args& args, const char* command, const std::string& source, char letter,
                      QDiskSystem& card);
    // The system's reason for a failed open (permission, a short read) on
    // its own line, before what it means; nothing when there is none.
    static void PrintSystemReason(const char* command, const std::string& source);
    // The recorder's own message for a failed open (the one the window shows),
    // on the line after what it means.
    static void PrintRecorderMessage(const std::string& source, const CardOpenOutcome& outcome);
    // What each result means, for messages.
    static const char* Text(CardOpenResult result);
};

}  // namespace zr::cli
