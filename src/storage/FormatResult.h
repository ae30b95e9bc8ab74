#pragma once
// The results of formatting a card in the recorder's layout and of restoring
// its PC layout, by cause, and what the toolbox and the command line say
// about each.
#include <cstdint>

#include "storage/CardResultMessage.h"

namespace zr {

enum class FormatResult : int32_t {
    Formatted = 0,
    CardTooSmall,  // 2 GiB or less: nothing written
    CardTooLarge,  // above the layout's limit: nothing written
    CardInUse,     // a file system on the card stays mounted: nothing written
    Stopped,       // a stop request came before the first write: the card is as it was
    Failed,        // the card could not be opened or written (locked, or a fault)
};

enum class RestoreResult : int32_t {
    Restored = 0,
    CardTooSmall,  // smaller than a PC volume: nothing written
    CardTooLarge,  // above a PC volume's limit: nothing written
    CardInUse,     // a file system on the card stays mounted: nothing written
    Failed,        // the card could not be opened or written; it is as it was
    HalfWritten,   // writing failed after it began: the card holds no valid volume
};

class FormatResults {
  public:
    // CDiskSystem::Format's result and code by cause.
    static FormatResult FromFormat(bool succeeded, int32_t code);
    // CDiskSystem::RemoveFormat's result, refusal (LastRefusal) and whether
    // it left the card half-written (LeftHalfWritten), by cause.
    static RestoreResult FromRestore(bool succeeded, int32_t refusal, bool halfWritten);
    static CardResultMessage MessageFor(FormatResult result);
    static CardResultMessage MessageFor(RestoreResult result);
};

}  // namespace zr
