// The command line's conventions: help and version on standard output with
// exit 0, an unknown option refused by every command with its usage and exit
// 2, results on standard output and errors on standard error, the old
// option spellings still working.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// Runs the program directly with the given arguments and no standard input.
test::ProcessResult Cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ZR_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

// One command line from the help: its first word, the whole usage after the two-space indent, and
// whether it sat under the development heading.
struct Listed {
    std::string name;
    std::string usage;
    bool development = false;
};

// The commands as the help lists them: "  NAME ARGS..." lines, under the
// user's heading or the development heading.
std::vector<Listed> ListedCommands() {
    std::vector<Listed> commands;
    std::istringstream help(Cli({"--help"}).out);
    std::string line;
    int section = 0;  // 1: commands, 2: development commands
    while (std::getline(help, line)) {
        // The empty-line test comes before the indentation test, so a blank line inside a section
        // does not end that section.
        if (line == "commands:")
            section = 1;
        else if (line.rfind("development commands", 0) == 0)
            section = 2;
        else if (line.empty())
            continue;
        else if (line[0] != ' ')
            section = 0;
        else if (section && line.size() > 2 && line[2] != ' ') {
            // As an example, after "commands:" a line "  list SOURCE" gives name list and usage
            // "list SOURCE". Lines indented by more than two spaces are skipped, and the next line
            // that does not start with a space ends the section.
            const std::string usage = line.substr(2);
            commands.push_back({usage.substr(0, usage.find(' ')), usage, section == 2});
        }
    }
    return commands;
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CliConventions, HelpAndVersionGoToStandardOutputWithExitZero) {
    const auto version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("zurizo-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
    // Nothing may go to standard error when version or help succeed.
    EXPECT_EQ(version.err, "");
    for (const char* asked : {"--help", "-h", "help"}) {
        const auto help = Cli({asked});
        EXPECT_EQ(help.exitCode, 0) << asked;
        EXPECT_EQ(help.err, "") << asked;
        // rfind at position 0 checks that the help starts with the usage line.
        EXPECT_EQ(help.out.rfind("usage: zurizo-cli COMMAND", 0), 0u) << asked;
        EXPECT_NE(help.out.find("exit status:"), std::string::npos) << asked;
    }
    // Without a command the help is a usage error.
    const auto bare = Cli({});
    // With no command the help is sent to standard error instead, and the exit status is 2.
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_NE(bare.err.find("usage: zurizo-cli COMMAND"), std::string::npos);
}

TEST(CliConventions, HelpListsUserAndDevelopmentCommandsApart) {
    const auto commands = ListedCommands();
    std::set<std::string> development;
    std::set<std::string> user;
    // Sorts the names by the heading they were listed under.
    for (const auto& c : commands) (c.development ? development : user).insert(c.name);
    // The development set must be exactly these four names, while the user commands below need
    // only be present.
    EXPECT_EQ(development,
              (std::set<std::string>{"make-demo-files", "make-hostile-set", "probe", "soak"}));
    for (const char* name : {"list", "play", "backup", "format", "repair", "snapshot", "password"})
        EXPECT_EQ(user.count(name), 1u) << name;
}

TEST(CliConventions, EveryCommandAnswersItsOwnHelp) {
    for (const auto& c : ListedCommands()) {
        for (const char* asked : {"--help", "-h"}) {
            const auto r = Cli({c.name, asked});
            EXPECT_EQ(r.exitCode, 0) << c.name << " " << asked;
            EXPECT_EQ(r.err, "") << c.name;
            // Each command's own help must start with the same usage line that the global help
            // lists for it.
            EXPECT_EQ(r.out.rfind("usage: zurizo-cli " + c.usage + "\n", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("exit status:"), std::string::npos) << c.name;
        }
    }
}

// Every command x every kind of bad option: exit 2, nothing on standard
// output, the reason and the command's usage on standard error, and nothing
// done (the source does not even exist).
TEST(CliConventions, EveryCommandRefusesABadOptionWithItsUsage) {
    test::TempDir dir;
    const std::string missing = dir.File("no-such-card.img");
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } bad[] = {
        {{"--no-such-option"}, "unknown option --no-such-option"},
        {{"--no-such-option=3"}, "unknown option --no-such-option"},
        {{"-q"}, "unknown option -q"},
        {{"--index-of-nothing", "2"}, "unknown option --index-of-nothing"},
    };
    const auto commands = ListedCommands();
    // A floor on the count makes the test fail if the help parse finds few commands, instead of
    // passing with little checked.
    ASSERT_GE(commands.size(), 20u);
    for (const auto& c : commands) {
        for (const auto& b : bad) {
            // Every run names a nonexistent source; a usage error must still be reported, and the
            // file must not come into being.
            std::vector<std::string> args = {c.name, missing};
            args.insert(args.end(), b.args.begin(), b.args.end());
            const auto r = Cli(args);
            EXPECT_EQ(r.exitCode, 2) << c.name << " " << b.args[0] << ": " << r.err;
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_NE(r.err.find(b.reason), std::string::npos) << c.name << ": " << r.err;
            EXPECT_NE(r.err.find("usage: zurizo-cli " + c.usage), std::string::npos)
                << c.name << ": " << r.err;
        }
    }
    // A command that went ahead could have created the missing image.
    EXPECT_FALSE(std::ifstream(missing).good()) << "no command went ahead";
}

TEST(CliConventions, ValuesMissingOrGivenToAFlagAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"list", "x.img", "--json=yes"}, "option --json takes no value"},
        {{"backup", "x.img", "--out"}, "option --out needs a value"},
        {{"play", "x.img", "--recording"}, "option --recording needs a value"},
        {{"delete", "x.img", "--all", "--yes"}, "unknown option --all"},
        {{"no-such-command"}, "unknown command 'no-such-command'"},
    };
    // Each case must exit 2 with nothing on standard output and the listed reason on standard
    // error.
    for (const auto& c : cases) {
        const auto r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

// One spelling across commands: a recording is --recording, a set of clips
// --clips, a channel both|left|right; the old spellings still work.
TEST(CliConventions, OptionNamesAgreeAcrossCommands) {
    // Old spellings that must not appear in any usage line; the pipe in "1|2" is escaped so it
    // matches literally.
    std::regex oldSpelling("--index|--channel 1\\|2|--clips LIST");
    for (const auto& c : ListedCommands()) {
        EXPECT_FALSE(std::regex_search(c.usage, oldSpelling)) << c.usage;
        if (c.usage.find("--channel") != std::string::npos) {
            EXPECT_NE(c.usage.find("--channel both|left|right"), std::string::npos) << c.usage;
        }
        // One clip or several: "--clips N" or "--clips N[,M...]".
        if (c.usage.find("--clips") != std::string::npos) {
            // Matches "--clips N" or "--clips N[,M...]" when followed by a space, a closing
            // bracket or the end of the usage.
            EXPECT_TRUE(
                std::regex_search(c.usage, std::regex("--clips N(\\[,M\\.\\.\\.\\])?( |\\]|$)")))
                << c.usage;
        }
    }
}

TEST(CliConventions, OldSpellingsOfRecordingAndChannelGiveTheSameSnapshot) {
    test::TempDir dir;
    const std::string card = dir.File("card.img");
    ASSERT_EQ(Cli({"make-demo-card", card, "--size", "4G", "--recordings", "2", "--seconds", "2"})
                  .exitCode,
              0);
    const std::string newer = dir.File("new.jpg");
    const std::string older = dir.File("old.jpg");
    const auto a = Cli(
        {"snapshot", card, "--recording", "1", "--seek", "0", "--channel", "left", "--out", newer});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    // The old spellings: --index for --recording and channel 1 for left.
    const auto b =
        Cli({"snapshot", card, "--index", "1", "--seek", "0", "--channel", "1", "--out", older});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const std::string picture = ReadAll(newer);
    // Requiring more than 1000 bytes keeps two empty or failed outputs from comparing equal.
    ASSERT_GT(picture.size(), 1000u);
    // Equal bytes show that the old and new spellings pick the same recording and channel.
    EXPECT_EQ(ReadAll(older), picture);
    // Channel 3 must be refused as a usage error whose message lists the accepted names.
    const auto wrong = Cli({"snapshot", card, "--recording", "1", "--seek", "0", "--channel", "3",
                            "--out", dir.File("x.jpg")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("both|left|right"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace zr
