// zurizo-cli drives lists the cards the window offers, in its order, and
// marks the ones its start-up search asks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// Creates `name` in `dir` as a sparse file of exactly `bytes` bytes. It writes one zero byte, then
// truncates to the wanted length, so no data blocks are allocated beyond that byte. A `bytes` of 0
// gives an empty file. The chmod to 0644 lets the unprivileged run read it.
std::string SparseFile(const test::TempDir& dir, const std::string& name, long long bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path).put('\0');
    EXPECT_EQ(::truncate(path.c_str(), bytes), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
    return path;
}

// The lines of `out` naming one of `names`, in their order.
std::vector<std::string> LinesNaming(const std::string& out,
                                     const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    // A line naming both names is pushed once for each of them, so the count check below would
    // catch such a line.
    for (std::string line; std::getline(in, line);)
        for (const std::string& name : names)
            if (line.find(name) != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(DrivesCli, ListsTheGivenImagesInOrderUnmarkedAndRefusesWhatIsNoCard) {
    test::TempDir dir;
    // Opens the temporary folder to other users so the uid 65534 run below can reach the images.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string first = SparseFile(dir, "first.img", 4ll << 30);
    // 5 << 29 bytes is 2684354560, which is 2.5 GiB; the image above is 4 << 30, or 4 GiB.
    const std::string second = SparseFile(dir, "second.img", (5ll << 29));
    // Each entry is a command prefix; the plain run is always made, the unprivileged one only as
    // root with setpriv present.
    std::vector<std::vector<std::string>> runs = {{ZR_CLI_PATH}};
    // Listing needs no device access: a normal user sees the same.
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0)
        runs.push_back(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", ZR_CLI_PATH});
    for (const auto& prefix : runs) {
        SCOPED_TRACE(prefix.front());
        auto argv = prefix;
        // The same image twice keeps its one drive.
        argv.insert(argv.end(), {"drives", second, first, second});
        // The arguments give second, first, second; the listing must follow first appearance and
        // drop the repeat.
        const auto r = RunProcess(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = LinesNaming(r.out, {"first.img", "second.img"});
        ASSERT_EQ(lines.size(), 2u) << r.out;
        // "X:    second.img  2.5 GiB": a root, no start-up mark, the name and size.
        EXPECT_EQ(lines[0].substr(2), "    second.img  2.5 GiB") << r.out;
        EXPECT_EQ(lines[1].substr(2), "    first.img  4.0 GiB") << r.out;
        // The drives get consecutive letters in listing order, so first.img's letter is one past
        // second.img's.
        EXPECT_EQ(lines[1][0], lines[0][0] + 1) << r.out;
        EXPECT_EQ(lines[0][1], ':');

        auto json = argv;
        json.push_back("--json");
        const auto j = RunProcess(json);
        ASSERT_EQ(j.exitCode, 0) << j.err;
        // The JSON record must carry the image's path as both path and volume, its exact byte size
        // and an unset start-up flag.
        EXPECT_NE(j.out.find("\"path\":\"" + second + "\",\"volume\":\"" + second +
                             "\",\"image\":true,\"size\":" + std::to_string(5ll << 29) +
                             ",\"description\":\"second.img  2.5 GiB\","
                             "\"searched_at_start_up\":false"),
                  std::string::npos)
            << j.out;
    }
    const struct {
        std::string source;
        std::string error;
    } refused[] = {
        {dir.File("missing.img"), "No such file or directory"},
        {dir.Path().string(), "is a folder, not a card image or device"},
        {SparseFile(dir, "empty.img", 0), "the image is empty"},
    };
    // Each refused source comes after the valid `first`, so the test also shows that one bad
    // source stops the whole listing.
    for (const auto& c : refused) {
        const auto r = RunProcess({ZR_CLI_PATH, "drives", first, c.source});
        EXPECT_EQ(r.exitCode, 1) << c.source;
        EXPECT_NE(r.err.find("drives: " + c.source + ": " + c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "nothing is listed after a refusal";
    }
}

}  // namespace
}  // namespace zr
