#pragma once
// The commands of zurizo-cli. Each command file registers itself with a
// static CommandRegistrar, so adding a command is adding one file.
#include <functional>
#include <string>
#include <vector>

#include "cli/Args.h"

namespace zr::cli {

struct Command {
    std::string name;
    std::string usage;                      // e.g. "card-info SOURCE [--json]"
    std::string summary;                    // one line for the command list
    std::vector<std::string> valueOptions;  // options that take a value
    std::function<int(const Args&)> run;
};

class CommandRegistry {
  public:
    static CommandRegistry& Instance();
    void Add(Command command);
    int Main(int argc, char** argv) const;
    void PrintUsage() const;

  private:
    std::vector<Command> m_commands;
};

struct CommandRegistrar {
    explicit CommandRegistrar(Command command) {
        CommandRegistry::Instance().Add(std::move(command));
    }
};

}  // namespace zr::cli
