// map-track: the map's track of a clip from the command line, over the
// simulator's recording files.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// One track point as the command prints it: coordinates, the frame number over the whole clip and
// the recording the frame comes from.
struct Point {
    double lat = 0, lng = 0;
    unsigned frame = 0;
    int recording = 0;
};

std::vector<Point> Points(const std::string& json) {
    // Matches only objects with exactly these four keys in this order, so a point printed with
    // another key order or an extra key is silently skipped rather than failing.
    static const std::regex kPoint(
        R"re(\{"lat":([-0-9.]+),"lng":([-0-9.]+),"frame":([0-9]+),"recording":([0-9]+)\})re");
    std::vector<Point> out;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), kPoint);
         it != std::sregex_iterator(); ++it) {
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]),
                       static_cast<unsigned>(std::stoul((*it)[3])), std::stoi((*it)[4])});
    }
    return out;
}

// Returns the first integer value of the key, or -999 when the key is absent, so a missing field
// fails the equality checks instead of reading as zero.
long Field(const std::string& json, const std::string& key) {
    const std::regex re("\"" + key + "\":([-0-9]+)");
    std::smatch m;
    return std::regex_search(json, m, re) ? std::stol(m[1]) : -999;
}

TEST(MapTrackCli, TheClipsTrackCountsFramesOverTheClipConvertsToGcj02AndRefusesBadNumbers) {
    test::TempDir dir;
    const std::string folder = dir.File("files");
    ASSERT_EQ(RunProcess({ZR_CLI_PATH, "make-demo-files", folder}).exitCode, 0);

    // Recording 1 is the second of clip 1 (recordings 0-2, 300 frames each).
    const auto r = RunProcess({ZR_CLI_PATH, "map-track", folder, "--recording", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Field(r.out, "first"), 0);
    EXPECT_EQ(Field(r.out, "count"), 3);
    EXPECT_EQ(Field(r.out, "recMidindx"), 2);
    // Frames are counted across the clip: recording r owns frames r*300 to r*300+299, e.g.
    // recording 2 owns 600 to 899.
    const std::vector<Point> points = Points(r.out);
    ASSERT_GT(points.size(), 10u) << r.out;
    // Counts the points taken from recording 0, which must equal the command's pointsBefore field.
    long before = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        if (p.recording == 0) ++before;
        EXPECT_GE(p.frame, static_cast<unsigned>(p.recording) * 300u) << i;
        EXPECT_LT(p.frame, static_cast<unsigned>(p.recording + 1) * 300u) << i;
        if (i > 0) {
            // Strictly rising frames also rule out repeated points.
            EXPECT_GT(p.frame, points[i - 1].frame) << i;
        }
    }
    EXPECT_EQ(Field(r.out, "pointsBefore"), before);
    // The track runs to the clip's last recording, not just the one asked for.
    EXPECT_EQ(points.back().recording, 2);

    // The simulator drives in Taipei: GCJ-02 moves every point a few hundred metres.
    const auto g = RunProcess({ZR_CLI_PATH, "map-track", folder, "--recording", "1", "--gcj02"});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const std::vector<Point> shifted = Points(g.out);
    // The conversion keeps every point and its frame; only the coordinates move.
    ASSERT_EQ(shifted.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(shifted[i].frame, points[i].frame);
        const double dLat = shifted[i].lat - points[i].lat;
        const double dLng = shifted[i].lng - points[i].lng;
        EXPECT_TRUE(std::abs(dLat) > 0.0005 && std::abs(dLat) < 0.01) << i << " " << dLat;
        EXPECT_TRUE(std::abs(dLng) > 0.0005 && std::abs(dLng) < 0.01) << i << " " << dLng;
    }

    // Recording numbers that name none are usage errors and print nothing.
    for (const char* bad : {"-1", "x", "", "99999"}) {
        const auto e = RunProcess({ZR_CLI_PATH, "map-track", folder, "--recording", bad});
        EXPECT_EQ(e.exitCode, 2) << bad << ": " << e.err;
        EXPECT_TRUE(e.out.empty()) << bad;
    }
    // Leaving out --recording is a usage error too.
    EXPECT_EQ(RunProcess({ZR_CLI_PATH, "map-track", folder}).exitCode, 2);
}

}  // namespace
}  // namespace zr
