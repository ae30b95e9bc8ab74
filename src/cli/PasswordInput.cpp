/*
 * Card passwords come from an option's value, or from one line of standard input when that value
 * is "-" and --password-stdin is given. PasswordOption chooses the source and calls ReadSecretLine
 * for standard input. ReadSecretLine shows a prompt on standard error only on a terminal and holds
 * an EchoOff guard while the line is read, so echo comes back however the read ends.
 */
#include "cli/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace zr::cli {
namespace {

// Turns terminal echo off while it lives.
class EchoOff {
  public:
    // m_active is true only when descriptor 0 is a terminal whose settings could be read.
    // Otherwise the constructor and destructor do nothing, so piped input is left untouched.
    EchoOff() : m_active(::isatty(0) && ::tcgetattr(0, &m_saved) == 0) {
        if (!m_active) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (!m_active) return;
        ::tcsetattr(0, TCSAFLUSH, &m_saved);
        // This newline stands in for the Enter key, whose echo was suppressed.
        std::fputc('\n', stderr);
    }

  private:
    bool m_active;
    termios m_saved{};
};

}  // namespace

std::optional<std::string> ReadSecretLine(const std::string& prompt) {
    if (::isatty(0)) std::fprintf(stderr, "%s: ", prompt.c_str());
    EchoOff quiet;
    std::string line;
    // End of input or a read error gives an empty optional; a blank line gives an empty string.
    if (!std::getline(std::cin, line)) return std::nullopt;
    // A line ending in CR LF yields the same password as one ending in LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> PasswordOption(const Args& args, const std::string& name) {
    const auto value = args.Value(name);
    if (!value) return std::nullopt;
    // Without --password-stdin, "-" is returned as the literal password.
    if (*value == "-" && args.Has("password-stdin")) return ReadSecretLine(name + " password");
    return value;
}

}  // namespace zr::cli
