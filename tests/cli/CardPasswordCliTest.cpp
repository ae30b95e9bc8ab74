// A card with a password opens only with it, for every command that opens a
// card, and each refusal says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// True when part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Size and modification time to the nanosecond, or an empty string if stat fails.
std::string FileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// Puts the program path before the arguments, runs it through env with SDL_AUDIODRIVER=dummy, and
// feeds input to its standard input.
test::ProcessResult Cli(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), ZR_CLI_PATH);
    std::vector<std::string> argv = {"/usr/bin/env", "SDL_AUDIODRIVER=dummy"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, input);
}

TEST(CardPasswordCli, EveryCommandThatOpensACardNeedsItsPassword) {
    test::TempDir dir;
    const std::string image = dir.File("card.img");
    ASSERT_EQ(Cli({"make-demo-card", image, "--size", "4G", "--recordings", "3", "--seconds", "1"})
                  .exitCode,
              0);
    // From here on the image should open only with password 4711.
    const auto set = Cli({"password", image, "--set", "4711", "--yes"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const std::string out = dir.File("out");
    const struct {
        std::vector<std::string> args;
        int exitWithPassword;  // -1: any but the open's failure
    } cases[] = {
        {{"list", image}, 0},
        {{"probe", image, "--slot", "PICT0001"}, 0},
        {{"card-info", image}, 0},
        {{"backup", image, "--out", out, "--clips", "1"}, 0},
        {{"kml", image, "--out", out, "--all"}, 0},
        {{"gpx", image, "--out", out, "--all"}, 0},
        {{"repair", image, "--clips", "1"}, 3},
        {{"delete", image, "--clips", "1"}, 3},
        {{"unlock", image, "--clips", "1"}, 3},
        {{"play", image, "--seconds", "0.2"}, 0},
        {{"snapshot", image, "--index", "0", "--seek", "0", "--out", dir.File("shot.jpg")}, 0},
    };
    // The stamp is taken once, before all cases. A write to the image by any run, even a
    // right-password run of an earlier case, therefore fails the check in a later case.
    const std::string untouched = FileStamp(image);
    for (const auto& c : cases) {
        const std::string name = c.args[0];
        // No password (standard input is no terminal: nobody is asked).
        const auto none = Cli(c.args);
        EXPECT_EQ(none.exitCode, 1) << name << ": " << none.err;
        EXPECT_TRUE(Has(none.err, "wrong password")) << name << ": " << none.err;
        EXPECT_FALSE(Has(none.err, "unknown error")) << name;
        // A wrong one on standard input.
        auto withStdin = c.args;
        withStdin.push_back("--password-stdin");
        // One digit off the password that was set.
        const auto wrong = Cli(withStdin, "4712\n");
        EXPECT_EQ(wrong.exitCode, 1) << name;
        EXPECT_TRUE(Has(wrong.err, "wrong password")) << name << ": " << wrong.err;
        EXPECT_FALSE(Has(wrong.out, "PICT")) << name << ": nothing of the card is shown";
        EXPECT_EQ(FileStamp(image), untouched) << name;
        // The right one.
        const auto right = Cli(withStdin, "4711\n");
        EXPECT_FALSE(Has(right.err, "wrong password")) << name << ": " << right.err;
        // With the right password, the exit must equal the code listed for the case, either 0 or
        // 3.
        EXPECT_EQ(right.exitCode, c.exitWithPassword) << name << ": " << right.err;
    }
    // Without a password the card opens for everyone again.
    ASSERT_EQ(Cli({"password", image, "--clear", "--old", "4711", "--yes"}).exitCode, 0);
    // Once the password is cleared with the old one, a plain list must open the card again.
    EXPECT_EQ(Cli({"list", image}).exitCode, 0);
}

// Each cause of a failed open has its own text.
TEST(CardPasswordCli, OpenFailuresSayWhy) {
    test::TempDir dir;
    // Creates an empty file and extends it with truncate, giving a sparse image with no data
    // written.
    auto sparse = [&](const std::string& name, long long bytes) {
        const std::string path = dir.File(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fclose(f);
        EXPECT_EQ(::truncate(path.c_str(), bytes), 0);
        return path;
    };
    const std::string blank = sparse("blank.img", 8ll << 30);
    const std::string pc = sparse("pc.img", 4ll << 30);
    // The case table expects the restored 4 GiB image not to be a card in the recorder's format.
    ASSERT_EQ(Cli({"restore", pc, "--yes"}).exitCode, 0);
    const struct {
        std::string image;
        const char* text;
    } cases[] = {
        {blank, "sector 0 is unreadable or has no boot signature"},
        {pc, "not a card in the recorder's format (no ZRFS label)"},
    };
    for (const auto& c : cases) {
        // Both a listing command and a playback command must report the same cause.
        for (const char* command : {"list", "play"}) {
            const auto r = Cli({command, c.image});
            EXPECT_EQ(r.exitCode, 1) << command;
            EXPECT_TRUE(Has(r.err, c.text)) << command << ": " << r.err;
            EXPECT_FALSE(Has(r.err, "unknown error")) << command;
        }
    }
}

}  // namespace
}  // namespace zr
