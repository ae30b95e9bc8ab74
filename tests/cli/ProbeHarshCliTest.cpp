#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// The frames of the probe's "harsh_frames" array.
std::vector<int> HarshFrames(const std::string& json) {
    std::vector<int> frames;
    auto at = json.find("\"harsh_frames\":[");
    if (at == std::string::npos) return {-1};
    at += 16;
    while (at < json.size() && json[at] != ']') {
        size_t used = 0;
        frames.push_back(std::stoi(json.substr(at), &used));
        at += used;
        if (json[at] == ',') ++at;
    }
    return frames;
}

// The demo's second clip is the one the recorder protected after hard
// braking: its second recording (the fifth) brakes in its middle second,
// the others drive quietly. The probe names the marked frames.
TEST(ProbeCli, NamesTheFramesOfHarshBraking) {
    test::TempDir dir;
    const std::string folder = dir.File("drive");
    const auto made =
        RunProcess({ZR_CLI_PATH, "make-demo-files", folder, "--recordings", "6", "--seconds", "4"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(folder)) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 6u);

    for (size_t i : {0u, 3u, 5u}) {
        const auto quiet = RunProcess({ZR_CLI_PATH, "probe", files[i], "--json"});
        ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
        EXPECT_TRUE(HarshFrames(quiet.out).empty()) << files[i] << quiet.out;
    }

    const auto braking = RunProcess({ZR_CLI_PATH, "probe", files[4], "--json"});
    ASSERT_EQ(braking.exitCode, 0) << braking.err;
    const std::vector<int> frames = HarshFrames(braking.out);
    ASSERT_FALSE(frames.empty()) << braking.out;
    // 30 fps; the braking lasts from second 2 to 3.5.
    EXPECT_GE(frames.front(), 60);
    EXPECT_LE(frames.back(), 105);

    const auto text = RunProcess({ZR_CLI_PATH, "probe", files[4]});
    EXPECT_NE(text.out.find("harsh events: " + std::to_string(frames.size()) + " samples"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(" deg ("), std::string::npos) << text.out;
}

}  // namespace
}  // namespace zr
