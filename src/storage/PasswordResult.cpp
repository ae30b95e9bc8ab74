/*
 * Maps the return code of setting the card password to a PasswordResult, and each result to the
 * message id and two flags that the toolbox and the command line show.
 */
#include "storage/PasswordResult.h"

namespace zr {

PasswordResult PasswordResults::FromSet(int32_t code) {
    switch (code) {
        case 0:
            return PasswordResult::Set;
        case -12:
            return PasswordResult::CardLocked;
        case -3:
            return PasswordResult::OldPasswordWrong;
        case -2:
            return PasswordResult::OldPasswordMissing;
        default:
            // Every unlisted code is taken as a card that cannot be opened, read or written.
            return PasswordResult::CardProblem;
    }
}

CardResultMessage PasswordResults::MessageFor(PasswordResult result) {
    switch (result) {
        case PasswordResult::Set:
            return {316, false, false};
        case PasswordResult::CardLocked:
            return {328, false, false};
        case PasswordResult::OldPasswordWrong:
            // The two old-password cases are the only ones with the second flag set.
            return {320, true, true};
        case PasswordResult::OldPasswordMissing:
            return {318, true, true};
        case PasswordResult::CardProblem:
            break;
    }
    return {kDiskHintText, false, true};
}

}  // namespace zr
