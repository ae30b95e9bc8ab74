#pragma once
// The commands of zurizo-cli. Each command file registers itself with a
// static CommandRegistrar, so adding a command is adding one file.
// A command's usage line is also the list of options it accepts: every
// "--name" in it; those in valueOptions take a value.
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
    bool development = false;  // a tool for testing the program, listed apart
};

class CommandRegistry {
  public:
    static CommandRegistry& Instance();
    void Add(Command command);
    int Main(int argc, char** argv) const;

    // The options a command accepts, with the old spellings that still work.
    static OptionSet OptionsOf(const Command& command);

  private:
    void PrintHelp(std::FILE* out) const;
    static void PrintCommandHelp(const Command& command);
    const Command* Find(const std::string& name) const;

    std::vector<Command> m_commands;
};

struct CommandRegistrar {
    explicit CommandRegistrar(Command command) {
        CommandRegistry::Instance().Add(std::move(command));
    }
};

}  // namespace zr::cli
