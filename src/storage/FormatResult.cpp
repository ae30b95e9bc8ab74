#include "storage/FormatResult.h"

#include "storage/CDiskSystem.h"

namespace zr {

FormatResult FormatResults::FromFormat(bool succeeded, int32_t code) {
    if (succeeded) return FormatResult::Formatted;
    switch (code) {
        case -8:
            return FormatResult::CardTooSmall;
        case CDiskSystem::kCardTooLarge:
            return FormatResult::CardTooLarge;
        case CDiskSystem::kCardInUse:
            return FormatResult::CardInUse;
        case CDiskSystem::kStoppedBeforeWriting:
            return FormatResult::Stopped;
        default:
            return FormatResult::Failed;
    }
}

RestoreResult FormatResults::FromRestore(bool succeeded, int32_t refusal, bool halfWritten) {
    if (succeeded) return RestoreResult::Restored;
    switch (refusal) {
        case CDiskSystem::kCardTooSmallToRestore:
            return RestoreResult::CardTooSmall;
        case CDiskSystem::kCardTooLarge:
            return RestoreResult::CardTooLarge;
        case CDiskSystem::kCardInUse:
            return RestoreResult::CardInUse;
        default:
            return halfWritten ? RestoreResult::HalfWritten : RestoreResult::Failed;
    }
}

CardResultMessage FormatResults::MessageFor(FormatResult result) {
    switch (result) {
        case FormatResult::Formatted:
            return {306, false, false};
        case FormatResult::CardTooSmall:
            // The capacity, then the hint every failed format ends with.
            return {332, false, false, 328};
        case FormatResult::CardTooLarge:
        case FormatResult::CardInUse:
            // Refused before anything was written: the drive hint, which the
            // command line spells out with the reason.
            return {kDiskHintText, false, true};
        case FormatResult::Stopped:
            // Only the command line stops a format; it says so itself.
            return {0, false, true};
        case FormatResult::Failed:
            break;
    }
    return {328, false, false};
}

CardResultMessage FormatResults::MessageFor(RestoreResult result) {
    switch (result) {
        case RestoreResult::Restored:
            // Told with a warning icon: the card must be plugged in again.
            return {323, false, true};
        case RestoreResult::CardTooSmall:
        case RestoreResult::CardTooLarge:
        case RestoreResult::CardInUse:
            return {kDiskHintText, false, true};
        case RestoreResult::Failed:
        case RestoreResult::HalfWritten:
            break;
    }
    return {324, false, true};
}

}  // namespace zr
