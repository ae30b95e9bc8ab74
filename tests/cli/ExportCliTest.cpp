/*
 * Runs zurizo-cli's export command against a demo card that SetUp builds fresh for every test. One
 * test exports a time range of one camera across two recordings and checks the result's streams
 * and duration with ffprobe. The other feeds requests that are malformed or impossible and
 * requires the usage exit code, an error message and no output file. A final case separates a
 * usage error from a failure to write into a folder that does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// A demo card: clip 1 is three 1280x720 recordings of 4 s, clip 2 three
// two-channel 1280x480 ones.
class ExportCli : public ::testing::Test {
  protected:
    // A failed card build stops the test here through ASSERT_EQ, so no test body runs against a
    // missing card.
    void SetUp() override {
        card = dir.File("card.img");
        const auto made = RunProcess({ZR_CLI_PATH, "make-demo-card", card, "--size", "4G",
                                      "--recordings", "6", "--seconds", "4"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // Returns only ffprobe's standard output in compact form, one line per stream plus the
    // format's duration; on any probe error the text simply lacks the fields looked for.
    std::string Probe(const std::string& path) {
        return RunProcess({"ffprobe", "-v", "error", "-show_entries",
                           "stream=codec_name,width,height:format=duration", "-of", "compact",
                           path})
            .out;
    }
    test::TempDir dir;
    std::string card;
};

TEST_F(ExportCli, OneCameraOfATwoChannelClipOverTwoRecordings) {
    const std::string out = dir.File("right.mp4");
    // Clip 2 has recordings of 4 s, so 3 s falls in its first recording and 5.5 s in its second;
    // the span is 2.5 s.
    const auto r = RunProcess({ZR_CLI_PATH, "export", card, "--clips", "2", "--from", "3", "--to",
                               "5.5", "--channel", "right", "--gpx", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(out), std::string::npos);
    // The GPX file takes the output's name with its extension changed: right.mp4 gives right.gpx.
    EXPECT_NE(r.out.find(dir.File("right.gpx")), std::string::npos);
    const std::string probe = Probe(out);
    // One camera of a 1280x480 two-channel clip is its half, 640x480.
    EXPECT_NE(probe.find("codec_name=h264|width=640|height=480"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    const double duration = std::stod(probe.substr(probe.find("duration=") + 9));
    // The duration may differ from 5.5 - 3 by up to one frame at 30 fps.
    EXPECT_NEAR(duration, 2.5, 1.0 / 30) << probe;
}

TEST_F(ExportCli, WrongRequestsAreRefusedWithUsageAndWriteNothing) {
    const std::string out = dir.File("x.mp4");
    // Every case would be sent to the same `out`, so a single stray write in any case fails the
    // existence check from then on.
    const std::vector<std::vector<std::string>> bad = {
        {"export", card, "--out", out},                    // no clip
        {"export", card, "--clips", "1"},                  // no output
        {"export", card, "--clips", "1,2", "--out", out},  // two clips
        {"export", card, "--clips", "9", "--out", out},    // no such clip
        {"export", card, "--clips", "1", "--from", "5", "--to", "2", "--out", out},
        {"export", card, "--clips", "1", "--from", "20", "--out", out},  // past the clip
        {"export", card, "--clips", "1", "--channel", "middle", "--out", out},
        {"export", card, "--clips", "1", "--overlay", "stamp,clock", "--out", out},
        {"export", card, "--clips", "1", "--speedup", "0", "--out", out},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {ZR_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = RunProcess(argv);
        // The case is labelled by its first option and the value after it.
        EXPECT_EQ(r.exitCode, 2) << args[2] << " " << (args.size() > 3 ? args[3] : "");
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A folder that is not there: a failure with the reason, no file.
    const auto r = RunProcess(
        {ZR_CLI_PATH, "export", card, "--clips", "1", "--to", "1", "--out", dir.File("no/x.mp4")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no/x.mp4"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zr
