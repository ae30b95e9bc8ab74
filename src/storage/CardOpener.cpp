/*
 * Opens a card in two stages: the password check through CDiskSystem, then the mount through
 * QDiskSystem::Init. It keeps the refusing stage and that stage's raw code. The two stages give
 * the same numbers different meanings: -4 is a wrong password at the first stage but an unknown
 * file system at the second. That is why FromPasswordCheck and FromMount are separate maps, and
 * why passwordStage has to travel with the code. MessageFor then turns a result, or a whole
 * outcome with its recording count, into the text, password question and warning flag that a front
 * end shows.
 */
#include "storage/CardOpener.h"

#include "storage/CDiskSystem.h"
#include "storage/QDiskSystem.h"

namespace zr {

CardOpenResult CardOpener::FromPasswordCheck(int32_t code) {
    switch (code) {
        case 0:
            return CardOpenResult::Opened;
        case -4:
            return CardOpenResult::WrongPassword;
        case -8:
            return CardOpenResult::CardTooSmall;
        case -13:
            return CardOpenResult::AccessDenied;
        default:
            // Any unlisted code, from either map, becomes CardNotFound, which is shown with the
            // drive hint 314.
            return CardOpenResult::CardNotFound;
    }
}

CardOpenResult CardOpener::FromMount(int32_t code) {
    switch (code) {
        case 0:
            return CardOpenResult::Opened;
        case -3:
            return CardOpenResult::Unreadable;
        case -4:
            return CardOpenResult::UnknownFileSystem;
        case -5:
            return CardOpenResult::NotRecorderCard;
        case -6:
            return CardOpenResult::TableUnreadable;
        case -8:
            return CardOpenResult::AccessDenied;
        case QDiskSystem::kUnfinishedFormat:
            return CardOpenResult::UnfinishedFormat;
        default:
            return CardOpenResult::CardNotFound;
    }
}

CardOpenMessage CardOpener::MessageFor(CardOpenResult result) {
    switch (result) {
        case CardOpenResult::Opened:
            return {0, false, false};
        case CardOpenResult::WrongPassword:
            return {321, true, true};
        case CardOpenResult::AccessDenied:
            return {357, false, true};
        case CardOpenResult::CardTooSmall:
            return {332, false, true};
        case CardOpenResult::CardNotFound:
        case CardOpenResult::Unreadable:
            return {314, false, true};
        case CardOpenResult::UnknownFileSystem:
        case CardOpenResult::NotRecorderCard:
        case CardOpenResult::TableUnreadable:
            return {301, false, false};
        case CardOpenResult::UnfinishedFormat:
            return {kFormatDidNotFinishText, false, true};
    }
    // This return is reached only for a value outside the enumerators, and it matches
    // CardNotFound.
    return {314, false, true};
}

bool CardOpener::Playable(const CardOpenOutcome& outcome, int32_t fileCount) {
    return outcome.result == CardOpenResult::Opened && fileCount > 0;
}

CardOpenMessage CardOpener::MessageFor(const CardOpenOutcome& outcome, int32_t fileCount,
                                       bool atStartUp) {
    const CardOpenMessage none{0, false, false};
    if (Playable(outcome, fileCount)) return none;
    // A refused access is told even at start-up, before the silent return below.
    if (outcome.result == CardOpenResult::AccessDenied) return MessageFor(outcome.result);
    if (atStartUp) return none;
    // Because the playable check above has already failed, an Opened result here means zero
    // recordings. The mount's -7 has no case in FromMount, so it arrives as CardNotFound; for
    // example, Init returning -7 with passwordStage false gives text 302 instead of the drive
    // hint. The stage guard keeps a -7 from the password check from being read this way.
    const bool noRecordings = outcome.result == CardOpenResult::Opened ||
                              (!outcome.passwordStage && outcome.code == kNoRecordingsCode);
    if (noRecordings) return {kNoVideoDataText, false, true};
    return MessageFor(outcome.result);
}

CardOpenOutcome CardOpener::Open(QDiskSystem& card, char letter, const std::string& password) {
    CardOpenOutcome outcome;
    CDiskSystem disk;
    outcome.code = disk.CheckPassword(CDiskSystem::DriveRoot(letter), password);
    // Returning here means Init is never called, so a refused password leaves nothing mounted.
    if (outcome.code != 0) {
        outcome.passwordStage = true;
        outcome.result = FromPasswordCheck(outcome.code);
        return outcome;
    }
    outcome.code = card.Init(letter);
    outcome.result = FromMount(outcome.code);
    return outcome;
}

}  // namespace zr
