#include <gtest/gtest.h>

#include <string>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// A demo card: six recordings of 4 s in two clips of three; the second
// clip is locked and its second recording (index 4) brakes hard in its
// middle second (frames 60 to 105 at 30 fps).
class EventsCli : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = dir.File("card.img");
        const auto made = RunProcess({ZR_CLI_PATH, "make-demo-card", folder, "--size", "4G",
                                      "--recordings", "6", "--seconds", "4"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    test::TempDir dir;
    std::string folder;
};

TEST_F(EventsCli, ListsTheLockedClipAndTheHarshBrakingOnTheClipTimeLine) {
    const auto json = RunProcess({ZR_CLI_PATH, "events", folder, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(
        json.out.find(R"({"kind":"locked","clip":2,"recording":3,"frame":0,"clipSeconds":0.000)"),
        std::string::npos)
        << json.out;
    const size_t braking =
        json.out.find(R"({"kind":"harsh-braking","clip":2,"recording":4,"frame":)");
    ASSERT_NE(braking, std::string::npos) << json.out;
    const int frame = std::stoi(json.out.substr(json.out.find("\"frame\":", braking) + 8));
    EXPECT_GE(frame, 60);
    EXPECT_LE(frame, 105);
    // Clip time: the 4 s of recording 3, then the frame's seconds.
    const double clipSeconds =
        std::stod(json.out.substr(json.out.find("\"clipSeconds\":", braking) + 14));
    EXPECT_NEAR(clipSeconds, 4.0 + frame / 30.0, 0.001);
    // Quiet drives have no events: nothing in clip 1.
    EXPECT_EQ(json.out.find("\"clip\":1,"), std::string::npos) << json.out;

    const auto text = RunProcess({ZR_CLI_PATH, "events", folder});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("harsh-braking"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("locked"), std::string::npos) << text.out;
}

TEST_F(EventsCli, AHigherThresholdDropsTheBrakingAndABadOneIsRefused) {
    const auto strict = RunProcess({ZR_CLI_PATH, "events", folder, "--json", "--threshold", "3"});
    ASSERT_EQ(strict.exitCode, 0) << strict.err;
    EXPECT_EQ(strict.out.find("harsh-braking"), std::string::npos) << strict.out;
    EXPECT_NE(strict.out.find("locked"), std::string::npos) << strict.out;
    for (const char* bad : {"0", "-1", "x", "nan"}) {
        const auto r = RunProcess({ZR_CLI_PATH, "events", folder, "--threshold", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_TRUE(r.out.empty()) << bad;
    }
    const auto missing = RunProcess({ZR_CLI_PATH, "events", dir.File("nothing-here")});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.err.empty());
}

}  // namespace
}  // namespace zr
