#pragma once
// What a front end tells the user about the result of a card operation: the
// string-table text (0: none; 314 is the "make sure your disk is" hint that
// names the drive), a second text told after it (0: none), whether it asks
// for the card's password again, and whether it is a warning. A result that
// is no warning is news when the operation succeeded and an error when it
// failed; the success is told by the result itself.
#include <cstdint>

namespace zr {

struct CardResultMessage {
    int32_t textId = 0;
    bool askPassword = false;
    bool warning = true;
    int32_t nextTextId = 0;
};

// The text of the drive hint ("Please make sure your disk is %c:\ .").
constexpr int32_t kDiskHintText = 314;

}  // namespace zr
