#pragma once
// The text of a message box a job shows, for printing: the system's own text
// of the string number, with the box's kind in front of other than
// information boxes.
#include <string>

#include "engine/UiMessages.h"

namespace zr::cli {

std::string JobMessageText(const msg::JobNotice& notice);

}  // namespace zr::cli
