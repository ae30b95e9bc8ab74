#pragma once
// The "make sure your disk is ..." message names the card's device or image
// file: a drive letter means nothing on this system.
#include <QString>
#include <string>

namespace zr::app {

// The text 314 for `drive` ("E:"), its "%c:\" replaced by the device or image
// path the drive letter stands for (the letter itself when it is unknown).
QString DiskHint(const std::string& drive);

}  // namespace zr::app
