/*
 * Parses a command line against an OptionSet. Each argument is a positional, '-h', or a long
 * option whose value comes after '=' or from the next argument; '--' ends option parsing. Option
 * names go through aliases before they are checked, and values go through valueAliases afterwards.
 * A repeated option overwrites its earlier value in the map.
 */
#include "cli/Args.h"

#include <algorithm>

namespace zr::cli {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// "-x": a short option, as opposed to "-" (standard input) or "-5" (a number).
bool IsShortOption(const std::string& arg) {
    // A digit or '.' after the dash keeps the argument positional, so '-5' and '-.5' can be passed
    // as values.
    return arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && !(arg[1] >= '0' && arg[1] <= '9') &&
           arg[1] != '.';
}

}  // namespace

bool OptionSet::Knows(const std::string& name) const {
    return name == "help" || Contains(values, name) || Contains(flags, name);
}

bool OptionSet::TakesValue(const std::string& name) const {
    return Contains(values, name);
}

bool Args::Parse(int argc, char** argv, const OptionSet& options, std::string& error) {
    bool onlyPositional = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (!onlyPositional && arg == "--") {
            onlyPositional = true;
            continue;
        }
        if (!onlyPositional && arg == "-h") {
            m_options["help"] = "";
            continue;
        }
        if (!onlyPositional && IsShortOption(arg)) {
            error = "unknown option " + arg;
            return false;
        }
        // A lone '-' and any argument that does not start with '--' is positional, and after '--'
        // every argument is.
        if (onlyPositional || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            m_positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Only the name is aliased, so '--old=v' keeps v, which is then checked against the value
        // aliases of the current name.
        if (const auto alias = options.aliases.find(name); alias != options.aliases.end())
            name = alias->second;
        if (!options.Knows(name)) {
            error = "unknown option --" + name;
            return false;
        }
        const bool takesValue = options.TakesValue(name);
        if (takesValue && !value) {
            if (i + 1 >= argc) {
                error = "option --" + name + " needs a value";
                return false;
            }
            // The next argument is taken even when it looks like an option, so '--out --all' sets
            // out to '--all'.
            value = argv[++i];
        } else if (!takesValue && value) {
            error = "option --" + name + " takes no value";
            return false;
        }
        if (value) {
            const auto old = options.valueAliases.find({name, *value});
            if (old != options.valueAliases.end()) value = old->second;
        }
        // Flags are stored with an empty value; Has tells a given flag apart from a missing one.
        m_options[name] = value.value_or("");
    }
    return true;
}

std::optional<std::string> Args::Value(const std::string& name) const {
    const auto it = m_options.find(name);
    if (it == m_options.end()) return std::nullopt;
    return it->second;
}

std::string Args::ValueOr(const std::string& name, const std::string& fallback) const {
    return Value(name).value_or(fallback);
}

}  // namespace zr::cli
