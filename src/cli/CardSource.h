#pragma once
// Turns a SOURCE argument (card image or block device) into a registered
// drive letter, with a clear message for everything that is not a card.
#include <string>

namespace zr::cli {

// Returns the drive letter, or 0 with the reason in error.
char RegisterCardSource(const std::string& path, std::string& error);

}  // namespace zr::cli
