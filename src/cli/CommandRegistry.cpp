/*
 * Keeps the zurizo-cli commands in a list sorted by name and sends argv to one of them. Command
 * files add themselves during static initialisation through CommandRegistrar. Main handles
 * --version and help, finds the command, takes its accepted options from the usage line with
 * OptionsOf, parses the rest of argv and runs the command. Main returns 0 for version and help,
 * kExitUsage for a missing or unknown command or a parse error, and otherwise the command's own
 * result.
 */
#include "cli/CommandRegistry.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "cli/CardCommand.h"

namespace zr::cli {

namespace {

constexpr const char* kProgramVersion = ZURIZO_VERSION;

constexpr const char* kSources =
    "SOURCE is a card: a card image file or the card reader's device (for example\n"
    "/dev/sdb or /dev/mmcblk0); the reading commands also take a recording file or a\n"
    "folder of recordings. A card that the desktop has mounted is unmounted for the\n"
    "writing commands (through udisks2 when you may not do it yourself).\n"
    "Clips and recordings are numbered as `list` shows them; --clips N[,M...] also\n"
    "takes ranges (1,3,5-7). Old spellings still work: --index for --recording,\n"
    "--channel 1|2 for left|right.\n";

constexpr const char* kExitStatus =
    "exit status:\n"
    "  0  done\n"
    "  1  failed: the card, file or operation refused (the reason is on standard error)\n"
    "  2  usage: an unknown command or option, a missing or malformed argument\n"
    "  3  not confirmed: a writing command without --yes changed nothing (what it\n"
    "     would do is on standard output)\n";

// Old spellings kept working: a recording was "--index" in some commands, and
// a channel "1|2" where others said "left|right".
void AddOldSpellings(OptionSet& options) {
    const auto knows = [&](const char* name) { return options.Knows(name); };
    // "--index" is added only for commands that accept --recording and do not define an index
    // option of their own.
    if (knows("recording") && !knows("index")) options.aliases["index"] = "recording";
    if (knows("channel")) {
        // These old numbers map onto the words ParseChannel accepts, so "--channel 1" reaches the
        // command as "left".
        options.valueAliases[{"channel", "0"}] = "both";
        options.valueAliases[{"channel", "1"}] = "left";
        options.valueAliases[{"channel", "2"}] = "right";
    }
}

void PrintCommandLine(std::FILE* out, const Command& c) {
    std::fprintf(out, "  %s\n      %s\n", c.usage.c_str(), c.summary.c_str());
}

}  // namespace

CommandRegistry& CommandRegistry::Instance() {
    // A function-local static is built on first use, so registrars in other files can add commands
    // during static initialisation whatever order it runs in.
    static CommandRegistry registry;
    return registry;
}

void CommandRegistry::Add(Command command) {
    m_commands.push_back(std::move(command));
    // The list is sorted again after each add, so help lists the commands alphabetically however
    // the registrars ran.
    std::sort(m_commands.begin(), m_commands.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
}

OptionSet CommandRegistry::OptionsOf(const Command& command) {
    OptionSet options;
    options.values = command.valueOptions;
    // Matches "--name" made of lowercase letters, digits and hyphens. Each name that Knows does
    // not already report becomes a flag. For example, "delete SOURCE --clips N[,M...]
    // [--password-stdin] --yes" with valueOptions {"clips"} adds the flags password-stdin and yes.
    static const std::regex optionName("--([a-z0-9][a-z0-9-]*)");
    for (std::sregex_iterator it(command.usage.begin(), command.usage.end(), optionName), end;
         it != end; ++it) {
        const std::string name = (*it)[1].str();
        if (!options.Knows(name)) options.flags.push_back(name);
    }
    AddOldSpellings(options);
    return options;
}

const Command* CommandRegistry::Find(const std::string& name) const {
    const auto it = std::find_if(m_commands.begin(), m_commands.end(),
                                 [&](const Command& c) { return c.name == name; });
    // Returns nullptr for an unknown name. Otherwise the pointer points into m_commands, which Add
    // reorders.
    return it == m_commands.end() ? nullptr : &*it;
}

void CommandRegistry::PrintHelp(std::FILE* out) const {
    std::fprintf(out,
                 "usage: zurizo-cli COMMAND [ARGS]\n"
                 "       zurizo-cli COMMAND --help\n"
                 "       zurizo-cli --help | --version\n\n"
                 "Plays, saves and looks after the recordings of an in-car video recorder's\n"
                 "memory card, without a window.\n\n"
                 "commands:\n");
    // Ordinary commands come first, then the development ones, each group in name order.
    for (const auto& c : m_commands)
        if (!c.development) PrintCommandLine(out, c);
    std::fprintf(out, "\ndevelopment commands (for testing the program):\n");
    for (const auto& c : m_commands)
        if (c.development) PrintCommandLine(out, c);
    std::fprintf(out, "\n%s\n%s", kSources, kExitStatus);
}

void CommandRegistry::PrintCommandHelp(const Command& command) {
    std::printf("usage: zurizo-cli %s\n%s\n\n%s", command.usage.c_str(), command.summary.c_str(),
                kExitStatus);
}

int CommandRegistry::Main(int argc, char** argv) const {
    // With no command given, the full help goes to standard error as a usage failure.
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "--version") {
        std::printf("zurizo-cli %s\n", kProgramVersion);
        return 0;
    }
    if (first == "--help" || first == "-h" || first == "help") {
        // Only "help NAME" shows one command's help. For an unknown NAME, or for --help or -h, the
        // full list goes to standard output and the exit code is still 0.
        const Command* topic = argc > 2 && first == "help" ? Find(argv[2]) : nullptr;
        if (topic)
            PrintCommandHelp(*topic);
        else
            PrintHelp(stdout);
        return 0;
    }
    const Command* command = Find(first);
    if (!command) {
        std::fprintf(stderr, "zurizo-cli: unknown command '%s'\n\n", first.c_str());
        PrintHelp(stderr);
        return kExitUsage;
    }
    Args args;
    std::string error;
    // argv + 2 skips the program name and the command name.
    if (!args.Parse(argc - 2, argv + 2, OptionsOf(*command), error)) {
        std::fprintf(stderr, "zurizo-cli %s: %s\nusage: zurizo-cli %s\n", first.c_str(),
                     error.c_str(), command->usage.c_str());
        return kExitUsage;
    }
    // --help is looked at only after parsing succeeds, so a bad option still ends in the usage
    // error.
    if (args.Has("help")) {
        PrintCommandHelp(*command);
        return 0;
    }
    return command->run(args);
}

}  // namespace zr::cli
