#pragma once
// Card passwords from the command line or from standard input. With
// --password-stdin a password given as "-" is read as one line of standard
// input (without echo on a terminal), so that it stays out of the process list.
#include <optional>
#include <string>

#include "cli/Args.h"

namespace zr::cli {

// The password of option `name`: its value, or a line of standard input when
// the value is "-" and --password-stdin is given. Empty optional when the
// option is absent or standard input ended.
std::optional<std::string> PasswordOption(const Args& args, const std::string& name);

// One line of standard input, without echo on a terminal (where the prompt
// is shown on standard error). Empty optional when standard input ended.
std::optional<std::string> ReadSecretLine(const std::string& prompt);

}  // namespace zr::cli
