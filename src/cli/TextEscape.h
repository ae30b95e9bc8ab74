#pragma once
// Text output of names that come from outside (file names, card entries,
// error texts): control characters are written as escapes, so that a name
// cannot start a new line or move the terminal's cursor.
#include <string>

namespace zr::cli {

// "\n", "\r", "\t", "\\" for a backslash, "\xHH" for other bytes below 0x20
// and 0x7F, for the C1 controls (U+0080..U+009F) and for every byte that is
// not part of a valid UTF-8 sequence (a card name in a legacy code page).
std::string EscapeControls(const std::string& text);

// The length of the valid UTF-8 sequence at text[at] (1..4), or 0 when the
// byte there does not begin one.
size_t Utf8SequenceAt(const std::string& text, size_t at);

}  // namespace zr::cli
