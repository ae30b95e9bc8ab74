#pragma once
// Opening a card as every front end does it: the card password first, then
// the mount. Each cause of a failure has its own result, so that the window
// and the command line can say what went wrong.
#include <cstdint>
#include <string>

#include "storage/CardResultMessage.h"

namespace zr {

class QDiskSystem;

enum class CardOpenResult : int32_t {
    Opened = 0,
    WrongPassword,      // the card has a password and it was not given
    AccessDenied,       // no permission to open the card's device
    CardTooSmall,       // 2 GiB or less: no recorder card
    CardNotFound,       // the drive's volume or disk cannot be opened or queried
    Unreadable,         // sector 0 unreadable or without the boot signature
    UnknownFileSystem,  // a boot record unreadable, unsigned or of an unknown type
    NotRecorderCard,    // the first volume is not labelled "ZRFS…"
    TableUnreadable,    // the recording table cannot be read or located
    UnfinishedFormat,   // the last format was interrupted: format it again
};

// What a front end tells the user about an open.
using CardOpenMessage = CardResultMessage;

struct CardOpenOutcome {
    CardOpenResult result = CardOpenResult::CardNotFound;
    bool passwordStage = false;  // the password check refused (nothing was mounted)
    int32_t code = -1;           // the refusing step's own code (CheckPassword or Init)
};

class CardOpener {
  public:
    // "The format did not finish" with the offer to format again.
    static constexpr int32_t kFormatDidNotFinishText = 761;
    // "Disk data error or no video data!!": the card opened without a recording.
    static constexpr int32_t kNoVideoDataText = 302;
    // The mount's code for a card in the recorder's layout without recordings.
    static constexpr int32_t kNoRecordingsCode = -7;

    // The card's password check (CDiskSystem::CheckPassword), then
    // card.Init(letter). Nothing is mounted unless the result is Opened.
    static CardOpenOutcome Open(QDiskSystem& card, char letter, const std::string& password);

    static CardOpenResult FromPasswordCheck(int32_t code);
    static CardOpenResult FromMount(int32_t code);
    // The message for an outcome: a protected card asks for its password
    // and a wrong one gives the wrong-password text (321); only a card that
    // is not in the recorder's layout is called not formatted (301); one whose
    // last format was cut short says so and asks to format again.
    static CardOpenMessage MessageFor(CardOpenResult result);

    // Whether an open that ended gives a card to play: it opened with recordings.
    static bool Playable(const CardOpenOutcome& outcome, int32_t fileCount);
    // What a front end tells about an open that ended with `fileCount`
    // recordings loaded: nothing for a playable card; "no video data" for one
    // without recordings; otherwise the result's message. The open at start-up
    // (`atStartUp`) tells only a refused access and passes every other failure
    // over in silence: it tries the inserted cards unasked. A message of
    // kFormatDidNotFinishText is the question whether to format again.
    static CardOpenMessage MessageFor(const CardOpenOutcome& outcome, int32_t fileCount,
                                      bool atStartUp);
};

}  // namespace zr
