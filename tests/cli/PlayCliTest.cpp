#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ImageDiff.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// A number field of the command's JSON line (NAN when missing or null).
double JsonNumber(const std::string& json, const std::string& key) {
    const auto at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return NAN;
    const std::string rest = json.substr(at + key.size() + 3);
    if (rest.rfind("null", 0) == 0) return NAN;
    return std::strtod(rest.c_str(), nullptr);
}

struct SoakRow {
    long seconds = 0;
    long rssKiB = 0;
    long threads = 0;
    long actions = 0;
    long pairs = 0;
    std::string worst;
    long heapKiB = 0;
};

std::vector<SoakRow> ParseRows(const std::string& out, std::string& header) {
    std::istringstream lines(out);
    std::getline(lines, header);
    std::vector<SoakRow> rows;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        SoakRow r;
        fields >> r.seconds >> r.rssKiB >> r.threads >> r.actions >> r.pairs >> r.worst >>
            r.heapKiB;
        if (fields) rows.push_back(r);
    }
    return rows;
}

class PlayCli : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir = new test::TempDir;
        card = dir->File("demo.img");
        // Three 8-second recordings: two of 1280x720, then 720x240 (cut by a power loss).
        auto r = RunProcess({ZR_CLI_PATH, "make-demo-card", card, "--size", "4G", "--recordings",
                             "3", "--seconds", "8"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static test::TempDir* dir;
    static std::string card;
};
test::TempDir* PlayCli::dir = nullptr;
std::string PlayCli::card;

// Headless play at normal speed goes through both recordings and measures
// each second's flash frame against its click. How close they are depends on
// the CPU the machine gives the player: the figure is the sync benchmark's
// (bench/sync_under_load.sh); the engine's sync rules are checked on the
// virtual clock in the engine tests.
TEST_F(PlayCli, NormalSpeedPlaysBothRecordingsAndMeasuresSoundAgainstPicture) {
    auto r = RunProcess({ZR_CLI_PATH, "play", card, "--seconds", "12", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(JsonNumber(r.out, "recordings_played"), 2) << r.out;
    EXPECT_GT(JsonNumber(r.out, "frames_presented"), 0) << r.out;
    EXPECT_FALSE(std::isnan(JsonNumber(r.out, "av_offset_ms_worst"))) << r.out;
    EXPECT_GT(JsonNumber(r.out, "decode_ms_median"), 0) << r.out;
}

TEST_F(PlayCli, FiveTimesSpeedAdvancesThePlaylistFiveTimesAsFast) {
    // 4 s at X5 cover 20 s of recordings: into the third 8-second one.
    auto fast = RunProcess({ZR_CLI_PATH, "play", card, "--seconds", "4", "--speed", "5", "--json"});
    ASSERT_EQ(fast.exitCode, 0) << fast.err;
    EXPECT_EQ(JsonNumber(fast.out, "recordings_played"), 3) << fast.out;
    auto slow = RunProcess({ZR_CLI_PATH, "play", card, "--seconds", "4", "--json"});
    EXPECT_EQ(JsonNumber(slow.out, "recordings_played"), 1) << slow.out;
}

TEST_F(PlayCli, PlaysToTheEndOfThePlaylistAndRejectsBadOptions) {
    auto r = RunProcess({ZR_CLI_PATH, "play", card, "--index", "2", "--seek", "6", "--stats"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("recordings played: 1"), std::string::npos) << r.out;
    EXPECT_EQ(RunProcess({ZR_CLI_PATH, "play", card, "--speed", "6"}).exitCode, 2);
    EXPECT_EQ(RunProcess({ZR_CLI_PATH, "play", card, "--index", "9"}).exitCode, 2);
}

// SIGTERM (and Ctrl+C alike) stops the playback: the command ends at once
// with "stopped" instead of playing the 24 seconds of the card to the end.
TEST_F(PlayCli, ASignalStopsThePlayback) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string err = dir->File("play.err");
        const std::string command =
            std::string("exec '") + ZR_CLI_PATH + "' play '" + card + "' 2>'" + err + "'";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The signal comes while the card plays (or, on a slow machine, while
        // it opens: either way the command must stop, not be killed).
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(::kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of stopping";
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream in(err);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("play: stopped"), std::string::npos) << text;
    }
}

TEST_F(PlayCli, SnapshotWritesTheShownPictureWithItsGpsPosition) {
    const std::string one = dir->File("one.jpg");
    auto r =
        RunProcess({ZR_CLI_PATH, "snapshot", card, "--index", "0", "--seek", "2", "--out", one});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, one + "\n");
    const std::string half = dir->File("half.jpg");
    // Recording 2 has no index (power loss): only its first frame can be shown.
    r = RunProcess({ZR_CLI_PATH, "snapshot", card, "--index", "2", "--seek", "0", "--out", half});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (test::HaveTool("ffprobe")) {
        auto p = RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=width,height",
                             "-of", "csv=p=0", one});
        EXPECT_EQ(p.out, "1280,720\n");
        p = RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
                        "csv=p=0", half});
        EXPECT_EQ(p.out, "720,480\n");  // stretched to full height
    }
    // A time past the recording's end is refused with its length, and no file is written.
    const std::string past = dir->File("past.jpg");
    r = RunProcess({ZR_CLI_PATH, "snapshot", card, "--index", "0", "--seek", "100", "--out", past});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(" s long"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(past));
    if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool not installed";
    auto e = RunProcess({"exiftool", "-n", "-s3", "-GPSLatitude", "-GPSLongitude", one});
    ASSERT_EQ(e.exitCode, 0);
    EXPECT_NE(e.out.find('\n'), std::string::npos);
    EXPECT_GT(std::strtod(e.out.c_str(), nullptr), 0.5)
        << e.out;  // the simulator drives in the north
}

// A recording without an index (a power loss before the recorder wrote it)
// cannot be sought: every --seek showed its first frame and exited 0. Only
// time 0 is shown now; a later time is refused, naming why, with no file.
// The demo card's third recording is one; a PC file is made one by hand by
// renaming its "idx1" chunk (its headers still count every frame).
TEST_F(PlayCli, ASnapshotOfARecordingWithoutAnIndexShowsOnlyItsFirstFrame) {
    const std::string files = dir->File("noindex-files");
    auto r =
        RunProcess({ZR_CLI_PATH, "make-demo-files", files, "--recordings", "1", "--seconds", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string good = files + "/PICT0001.avi";
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const size_t idx1 = bytes.find("idx1");
    ASSERT_NE(idx1, std::string::npos);
    bytes.replace(idx1, 4, "JUNK");
    const std::string cut = dir->File("noindex.avi");
    std::ofstream(cut, std::ios::binary) << bytes;
    // Listed as damaged, with no length it could be sought in.
    r = RunProcess({ZR_CLI_PATH, "list", cut});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("0.000       0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("yes\n"), std::string::npos) << r.out;
    const struct {
        std::string source;
        const char* index;
        const char* seek;
        bool shown;
    } cases[] = {
        {card, "2", "0", true}, {card, "2", "1", false}, {card, "2", "6", false},
        {cut, "0", "0", true},  {cut, "0", "1", false},  {good, "0", "1", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + c.index + " " + c.seek);
        const std::string out = dir->File("noindex" + std::to_string(n++) + ".jpg");
        r = RunProcess({ZR_CLI_PATH, "snapshot", c.source, "--index", c.index, "--seek", c.seek,
                        "--out", out});
        EXPECT_EQ(r.exitCode, c.shown ? 0 : 1) << r.err;
        EXPECT_EQ(std::filesystem::exists(out), c.shown);
        if (!c.shown) {
            EXPECT_NE(r.err.find("has no index"), std::string::npos) << r.err;
        }
    }
}

// Device offset of the first recording of an image: the first sector after
// the ZRFS boot sector that starts with "RIFF".
off_t FirstRecordingOffset(const std::string& image) {
    return static_cast<off_t>(test::FirstSectorStartingWith(image, 0x8000000 + 512, "RIFF"));
}

struct CardLossCase {
    const char* what;
    std::function<int(const std::string& image)> lose;
    const char* message;
};

// The card image cut short or removed while playing made play exit 0 with
// "recordings played" (the errors were only in the trace): it now says what
// failed and exits non-zero.
TEST_F(PlayCli, ACardLostDuringPlayIsAFailureWithItsReason) {
    const CardLossCase cases[] = {
        // Cut inside the first recording: the boot records and the table stay,
        // so the card mounts even when the cut comes before the mount.
        {"cut in the first recording",
         [](const std::string& image) {
             const off_t first = FirstRecordingOffset(image);
             return first > 0 ? ::truncate(image.c_str(), first + (256 << 10)) : -1;
         },
         "reads of the card failed"},
        {"removed", [](const std::string& image) { return ::unlink(image.c_str()); },
         "the card was removed"},
    };
    for (const CardLossCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string copy = dir->File("lost.img");
        ASSERT_EQ(RunProcess({"cp", "--sparse=always", card, copy}).exitCode, 0);
        std::thread loser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_EQ(c.lose(copy), 0);
        });
        const auto r = test::RunProcessFor({ZR_CLI_PATH, "play", copy, "--seconds", "8"}, 60);
        loser.join();
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        ::unlink(copy.c_str());
    }
}

// An image that ends inside a recording (copied short) mounts, but the play
// of that recording stops early: it says so, naming the recording, and fails;
// the list marks the recording damaged.
TEST_F(PlayCli, AnImageThatEndsInsideARecordingStopsThePlayWithItsReason) {
    const std::string copy = dir->File("short.img");
    ASSERT_EQ(RunProcess({"cp", "--sparse=always", card, copy}).exitCode, 0);
    const off_t first = FirstRecordingOffset(copy);
    ASSERT_GT(first, 0);
    ASSERT_EQ(::truncate(copy.c_str(), first + (2 << 20)), 0);
    const auto r = test::RunProcessFor({ZR_CLI_PATH, "play", copy, "--speed", "5"}, 60);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("ends inside recording 0"), std::string::npos) << r.err;
    const auto list = RunProcess({ZR_CLI_PATH, "list", copy, "--json"});
    EXPECT_NE(list.out.find("\"damaged\":true"), std::string::npos) << list.out;
    // The whole image plays to its end as before.
    const auto whole = test::RunProcessFor({ZR_CLI_PATH, "play", card, "--speed", "5"}, 60);
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    ::unlink(copy.c_str());
}

// The script's long run in small: a row per interval with memory, threads
// and actions while it acts, and the player's threads do not pile up.
TEST_F(PlayCli, SoakReportsEveryIntervalWhileItActs) {
    auto r = RunProcess(
        {ZR_CLI_PATH, "soak", card, "--minutes", "0.25", "--every", "2", "--report", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string header;
    const std::vector<SoakRow> rows = ParseRows(r.out, header);
    EXPECT_EQ(header, "seconds\trss_kib\tthreads\tactions\tav_pairs\tav_worst_ms\theap_kib");
    ASSERT_GE(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows.front().seconds, 0);
    EXPECT_GE(rows.back().seconds, 15) << r.out;
    EXPECT_GE(rows.back().actions, 7) << r.out;
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i].seconds, rows[i - 1].seconds) << r.out;
        EXPECT_GE(rows[i].actions, rows[i - 1].actions) << r.out;
        EXPECT_GT(rows[i].rssKiB, 0) << r.out;
        EXPECT_LE(rows[i].threads, rows.front().threads + 2) << r.out;
        if (rows[i].pairs == 0) {
            EXPECT_EQ(rows[i].worst, "-") << r.out;
        }
    }
}

TEST_F(PlayCli, SoakRefusesNumbersThatAreNotPositive) {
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
