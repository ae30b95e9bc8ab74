#pragma once
// Positional arguments and --options of one command line.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zr::cli {

// What a command accepts: options that take a value ("--out DIR" or
// "--out=DIR"), flags, and old spellings that still work.
struct OptionSet {
    std::vector<std::string> values;
    std::vector<std::string> flags;
    std::map<std::string, std::string> aliases;  // old name -> current name
    // Old spellings of a value: {option, old value} -> current value.
    std::map<std::pair<std::string, std::string>, std::string> valueAliases;

    bool Knows(const std::string& name) const;
    bool TakesValue(const std::string& name) const;
};

class Args {
  public:
    // Every option given must be one of `options` (after its alias is
    // resolved); an unknown one, a missing value or a value given to a flag
    // fails with `error`. "-h" is "--help".
    bool Parse(int argc, char** argv, const OptionSet& options, std::string& error);

    const std::vector<std::string>& Positional() const { return m_positional; }
    bool Has(const std::string& name) const { return m_options.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
    std::string ValueOr(const std::string& name, const std::string& fallback) const;

  private:
    std::vector<std::string> m_positional;
    std::map<std::string, std::string> m_options;
};

}  // namespace zr::cli
