// A card that does not open is told as the window tells it: what the open
// found, then the recorder's own message chosen by the same rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// Runs the program through env with SDL_AUDIODRIVER=dummy. With asNormalUser it is started through
// setpriv as user and group 65534 with supplementary groups cleared, and switching user that way
// needs root.
test::ProcessResult Cli(const std::vector<std::string>& args, bool asNormalUser = false) {
    std::vector<std::string> argv = {"/usr/bin/env", "SDL_AUDIODRIVER=dummy", ZR_CLI_PATH};
    if (asNormalUser)
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

TEST(CardOpenCli, AFailedOpenEndsWithTheRecorderMessageTheWindowShows) {
    test::TempDir dir;
    // The folder must be traversable by the other user, so that the access-denied case is decided
    // by the image's own permissions.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string blank = dir.File("blank.img");
    std::ofstream(blank).put('x');
    // Writes one byte, then extends the file to a sparse 4 GiB blank image.
    ASSERT_EQ(::truncate(blank.c_str(), 4ll << 30), 0);
    const std::string pc = dir.File("pc.img");
    ASSERT_EQ(
        Cli({"make-demo-card", pc, "--size", "4G", "--recordings", "1", "--seconds", "1"}).exitCode,
        0);
    ASSERT_EQ(Cli({"restore", pc, "--yes"}).exitCode, 0);
    const std::string locked = dir.File("locked.img");
    ASSERT_EQ(Cli({"make-demo-card", locked, "--size", "4G", "--recordings", "1", "--seconds", "1"})
                  .exitCode,
              0);
    ASSERT_EQ(Cli({"password", locked, "--set", "4711", "--yes"}).exitCode, 0);
    const std::string closed = dir.File("closed.img");
    ASSERT_EQ(Cli({"make-demo-card", closed, "--size", "4G", "--recordings", "1", "--seconds", "1"})
                  .exitCode,
              0);
    // Owner-only read and write, so the other user is refused when opening this image.
    ASSERT_EQ(::chmod(closed.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    // As root, the access-denied case needs setpriv to switch to another user; without it the
    // whole test is skipped.
    if (root && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv not installed";
    const struct {
        std::string command;
        std::string source;
        bool asNormalUser;
        std::string found;
        std::string recorderText;
    } cases[] = {
        {"list", blank, false, "sector 0 is unreadable or has no boot signature",
         "Please make sure your disk is " + blank + " ."},
        {"list", pc, false, "not a card in the recorder's format", "Disk not formatted !!"},
        {"card-info", pc, false, "not a card in the recorder's format", "Disk not formatted !!"},
        {"list", locked, false, "wrong password", "The password is not correct !!"},
        {"list", closed, true, "access denied", "No Privilege, Request Administrator Privilege!!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.source);
        // Without root the process cannot switch users, and the owner could read the image, so
        // this case is skipped.
        if (c.asNormalUser && !root) continue;  // the owner may read the image
        const auto r = Cli({c.command, c.source}, c.asNormalUser);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const size_t found = r.err.find(c.found);
        // Appending the newline requires the recorder's text to end its line.
        const size_t told = r.err.find(c.recorderText + "\n");
        ASSERT_NE(found, std::string::npos) << r.err;
        ASSERT_NE(told, std::string::npos) << r.err;
        // What the open found must be reported before the recorder's message.
        EXPECT_LT(found, told) << r.err;
        // A failed open must not list any recording.
        EXPECT_EQ(r.out.find("PICT"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace zr
