/*
 * Turns the player's arguments into flags, a speed index, a view index and a list of sources,
 * stopping at the first bad option with a message in m_error. Parse walks the list once. An
 * option's value may follow as the next argument or after '=', and OptionValue then moves the
 * index past it. AnswerEarly runs Parse in its early mode, where unknown options are tolerated, so
 * it can print help or version, or refuse a missing display, before any Qt object exists.
 */
#include "app/AppCommandLine.h"

#include <cstdio>
#include <cstdlib>

namespace zr::app {

namespace {

// Accepts exactly one digit from '0' to '0' + kMaxSpeed. "10" fails on length alone, and speed
// keeps its old value on failure.
bool ParseSpeed(const std::string& text, int& speed) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '0' + AppCommandLine::kMaxSpeed)
        return false;
    speed = text[0] - '0';
    return true;
}

// The view sizes by name, in the window's order (0 large .. 2 small).
bool ParseView(const std::string& text, int& view) {
    static constexpr const char* kNames[] = {"large", "medium", "small"};
    for (int i = 0; i < 3; ++i) {
        if (text == kNames[i]) {
            view = i;
            return true;
        }
    }
    return false;
}

// The value of `--name VALUE` or `--name=VALUE` at args[i] (i moves past a
// separate value); false when the value is missing.
bool OptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
                 std::string& value) {
    // IsOption lets this through only as "--name=VALUE", so the value starts after the name and
    // the '='. "--speed=3" gives "3", while "--speed=" gives an empty value that the parsers then
    // refuse.
    if (args[i] != name) {
        value = args[i].substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}

bool IsOption(const std::string& arg, const std::string& name) {
    // A starts-with test on "name=", so "--speedy" matches neither form.
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

}  // namespace

bool AppCommandLine::Parse(const std::vector<std::string>& args, bool early) {
    bool onlySources = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-", an empty argument and anything after "--" are also sources.
        if (onlySources || a.empty() || a[0] != '-' || a == "-") {
            m_sources.push_back(a);
        } else if (a == "--") {
            onlySources = true;
        } else if (a == "-h" || a == "--help") {
            m_help = true;
        } else if (a == "--version") {
            m_version = true;
        } else if (a == "--play") {
            m_play = true;
        } else if (IsOption(a, "--speed")) {
            std::string value;
            // The next argument is taken as the value even when it begins with '-', so "--speed
            // -1" fails in ParseSpeed rather than as a missing value. A repeated option overwrites
            // the earlier value.
            if (!OptionValue(args, i, "--speed", value)) {
                m_error = "option --speed needs a value";
                return false;
            }
            if (!ParseSpeed(value, m_speed)) {
                m_error = "--speed is a speed index 0 (X1/5) .. 4 (X1) .. 8 (X5)";
                return false;
            }
        } else if (IsOption(a, "--view")) {
            std::string value;
            if (!OptionValue(args, i, "--view", value)) {
                m_error = "option --view needs a value";
                return false;
            }
            if (!ParseView(value, m_view)) {
                m_error = "--view is small, medium or large";
                return false;
            }
        } else if (!early) {
            m_error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

std::string AppCommandLine::Usage() {
    return "usage: zurizo [--view SIZE] [--play [--speed N]] [SOURCE...]\n"
           "       zurizo --help | --version\n"
           "\n"
           "Plays the recordings of an in-car video recorder's memory card with their GPS\n"
           "track and G-sensor curves, and saves, repairs and formats the card.\n"
           "\n"
           "  SOURCE      a card image or card device (opened as a card), or recording\n"
           "              files and folders (opened as a list, as if dropped)\n"
           "  --play      start playing the first recording once the source is open\n"
           "  --speed N   with --play: speed index 0 (X1/5) .. 4 (X1) .. 8 (X5)\n"
           "  --view SIZE start in the small (640x360), medium (848x480) or large\n"
           "              (1280x720) view\n"
           "  -h, --help  show this help and exit\n"
           "  --version   show the version and exit\n"
           "\n"
           "exit status:\n"
           "  0  the window was closed\n"
           "  1  the window could not start (no display)\n"
           "  2  usage: an unknown option or a bad --speed or --view\n";
}

std::string AppCommandLine::Version() {
    return std::string("zurizo ") + ZURIZO_VERSION + "\n";
}

int AppCommandLine::AnswerEarly(int argc, char** argv) {
    AppCommandLine line;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A parse error prints the reason and the usage on stderr and exits with 2, the status Usage
    // documents.
    if (!line.Parse(args, true)) {
        std::fprintf(stderr, "zurizo: %s\n%s", line.Error().c_str(), Usage().c_str());
        return 2;
    }
    // Help is checked before version, so giving both prints only the help.
    if (line.HelpAsked()) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (line.VersionAsked()) {
        std::fputs(Version().c_str(), stdout);
        return 0;
    }
    // Without a display Qt would abort; say so instead.
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // QT_QPA_PLATFORM alone, for example offscreen, is enough to go on.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "zurizo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "zurizo-cli works without one\n");
        return 1;
    }
    return -1;
}

}  // namespace zr::app
