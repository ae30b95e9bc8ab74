#pragma once
// Positional arguments and --options of one command line.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zr::cli {

class Args {
  public:
    // valueOptions name the options that take a value ("--out DIR" or
    // "--out=DIR"); every other option is a flag.
    bool Parse(int argc, char** argv, const std::vector<std::string>& valueOptions,
               std::string& error);

    const std::vector<std::string>& Positional() const { return m_positional; }
    bool Has(const std::string& name) const { return m_options.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
    std::string ValueOr(const std::string& name, const std::string& fallback) const;

  private:
    std::vector<std::string> m_positional;
    std::map<std::string, std::string> m_options;
};

}  // namespace zr::cli
