/*
 * Runs the CLI's soak command against one demo card image built for the whole suite, then parses
 * its tab-separated report and checks the rows and the argument checks. SetUpTestSuite makes the
 * temporary folder and the card before any test, the tests share the static card path, and
 * TearDownTestSuite deletes the folder afterwards. ParseRows keeps the first output line as the
 * header and turns each later line into a SoakRow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// One report row, its fields in the header's column order; worst stays a string because it may be
// "-".
struct SoakRow {
    long seconds = 0;
    long rssKiB = 0;
    long threads = 0;
    long actions = 0;
    long pairs = 0;
    std::string worst;
};

// A line where any extraction fails, such as one with fewer than six fields or a non-number,
// leaves the stream failed and is dropped; empty output gives an empty header and no rows.
std::vector<SoakRow> ParseRows(const std::string& out, std::string& header) {
    std::istringstream lines(out);
    std::getline(lines, header);
    std::vector<SoakRow> rows;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        SoakRow r;
        fields >> r.seconds >> r.rssKiB >> r.threads >> r.actions >> r.pairs >> r.worst;
        if (fields) rows.push_back(r);
    }
    return rows;
}

class SoakCli : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Set in this process's environment before the card is made and before any soak run.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir = new test::TempDir;
        card = dir->File("demo.img");
        // Two 4-second recordings: the playlist ends and starts again within the run.
        auto r = RunProcess({ZR_CLI_PATH, "make-demo-card", card, "--size", "4G", "--recordings",
                             "2", "--seconds", "4"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static test::TempDir* dir;
    static std::string card;
};
test::TempDir* SoakCli::dir = nullptr;
std::string SoakCli::card;

// The script's long run in small: a row per interval with memory, threads
// and actions, past the playlist's end, and the player's threads do not pile up.
TEST_F(SoakCli, ReportsEveryIntervalWhileActingAndAfterThePlaylistEnds) {
    // A quarter minute is 15 seconds; with an action every 2 seconds that gives at least 7
    // actions, and a row every 3 seconds gives rows at 0, 3, 6, 9, 12 and 15.
    auto r = RunProcess(
        {ZR_CLI_PATH, "soak", card, "--minutes", "0.25", "--every", "2", "--report", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string header;
    const std::vector<SoakRow> rows = ParseRows(r.out, header);
    EXPECT_EQ(header, "seconds\trss_kib\tthreads\tactions\tav_pairs\tav_worst_ms");
    ASSERT_GE(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows.front().seconds, 0);
    EXPECT_GE(rows.back().seconds, 15) << r.out;
    EXPECT_GE(rows.back().actions, 7) << r.out;
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i].seconds, rows[i - 1].seconds) << r.out;
        EXPECT_GE(rows[i].actions, rows[i - 1].actions) << r.out;
        EXPECT_GT(rows[i].rssKiB, 0) << r.out;
        // Threads may grow by at most 2 over the first row, so repeated playlist restarts that
        // leave threads behind fail here.
        EXPECT_LE(rows[i].threads, rows.front().threads + 2) << r.out;
        if (rows[i].pairs == 0) {
            EXPECT_EQ(rows[i].worst, "-") << r.out;
        }
    }
}

// Each case gives one bad value; each must exit with 2, print the shared message and write nothing
// to stdout.
TEST_F(SoakCli, RefusesNumbersThatAreNotPositive) {
    const std::vector<std::vector<std::string>> cases = {
        {"--minutes", "0"}, {"--every", "-1"}, {"--report", "x"}};
    for (const auto& c : cases) {
        auto r = RunProcess({ZR_CLI_PATH, "soak", card, c[0], c[1]});
        EXPECT_EQ(r.exitCode, 2) << c[0] << " " << c[1];
        EXPECT_NE(r.err.find("soak: --minutes, --every and --report"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

}  // namespace
}  // namespace zr
