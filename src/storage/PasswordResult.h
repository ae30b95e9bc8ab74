#pragma once
// The result of setting or clearing the card password, by cause, and what the
// toolbox and the command line say about it.
#include <cstdint>

#include "storage/CardResultMessage.h"

namespace zr {

enum class PasswordResult : int32_t {
    Set = 0,
    CardLocked,          // the card is write-protected
    OldPasswordWrong,    // the old password given does not match
    OldPasswordMissing,  // the card has a password and no old one was given
    CardProblem,         // the card cannot be opened, read or written
};

class PasswordResults {
  public:
    // CDiskSystem::SetPassword's code by cause.
    static PasswordResult FromSet(int32_t code);
    static CardResultMessage MessageFor(PasswordResult result);
};

}  // namespace zr
