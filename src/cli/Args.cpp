#include "cli/Args.h"

#include <algorithm>

namespace zr::cli {

bool Args::Parse(int argc, char** argv, const std::vector<std::string>& valueOptions,
                 std::string& error) {
    bool onlyPositional = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (onlyPositional || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (arg == "--") {
                onlyPositional = true;
                continue;
            }
            m_positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const bool takesValue =
            std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end();
        if (takesValue && !value) {
            if (i + 1 >= argc) {
                error = "option --" + name + " needs a value";
                return false;
            }
            value = argv[++i];
        } else if (!takesValue && value) {
            error = "option --" + name + " takes no value";
            return false;
        }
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
