#pragma once
// Text output of names that come from outside (file names, card entries,
// error texts): control characters are written as escapes, so that a name
// cannot start a new line or move the terminal's cursor.
#include <string>

namespace zr::cli {

// "\n", "\r", "\t", "\\" for a backslash, "\xHH" for other bytes below 0x20 and 0x7F.
std::string EscapeControls(const std::string& text);

}  // namespace zr::cli
