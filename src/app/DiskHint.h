#pragma once
// The "make sure your disk is ..." message names the card's device or image
// file: a drive letter means nothing on this system.
#include <QString>
#include <string>

#include "platform/DiskTable.h"

namespace zr::app {

// The text 314 for `drive` ("E:"), its "%c:\" replaced by the device or image
// path the drive letter stands for (the letter itself when it is unknown).
QString DiskHint(const std::string& drive);

// Why a card image got no drive letter: all of them in use (text 750 with
// their number), or not something a card can be read from (text 302).
QString ImageRefusalText(DiskTable::Refusal why);

}  // namespace zr::app
