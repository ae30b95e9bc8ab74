#include "cli/CommandRegistry.h"

#include <algorithm>
#include <cstdio>

namespace zr::cli {

CommandRegistry& CommandRegistry::Instance() {
    static CommandRegistry registry;
    return registry;
}

void CommandRegistry::Add(Command command) {
    m_commands.push_back(std::move(command));
    std::sort(m_commands.begin(), m_commands.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
}

void CommandRegistry::PrintUsage() const {
    std::fprintf(stderr, "usage: zurizo-cli COMMAND [ARGS]\n\ncommands:\n");
    for (const auto& c : m_commands)
        std::fprintf(stderr, "  %-48s %s\n", c.usage.c_str(), c.summary.c_str());
}

int CommandRegistry::Main(int argc, char** argv) const {
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
        PrintUsage();
        return argc < 2 ? 2 : 0;
    }
    const std::string name = argv[1];
    const auto it = std::find_if(m_commands.begin(), m_commands.end(),
                                 [&](const Command& c) { return c.name == name; });
    if (it == m_commands.end()) {
        std::fprintf(stderr, "zurizo-cli: unknown command '%s'\n", name.c_str());
        PrintUsage();
        return 2;
    }
    Args args;
    std::string error;
    if (!args.Parse(argc - 2, argv + 2, it->valueOptions, error)) {
        std::fprintf(stderr, "zurizo-cli %s: %s\nusage: zurizo-cli %s\n", name.c_str(),
                     error.c_str(), it->usage.c_str());
        return 2;
    }
    if (args.Has("help")) {
        std::printf("usage: zurizo-cli %s\n%s\n", it->usage.c_str(), it->summary.c_str());
        return 0;
    }
    return it->run(args);
}

}  // namespace zr::cli
