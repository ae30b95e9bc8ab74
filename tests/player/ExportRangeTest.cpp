/*
 * Tests ExportRange, which cuts a span of seconds on one clip's time line into per-recording frame
 * ranges [firstFrame, endFrame), and its ClipSeconds and ClipTime helpers. A `to` of -1 means the
 * clip's end, and a span past the end is cut at the last frame. For example, "over a boundary" (8
 * to 11 s) gives frames 240..300 of recording 0 and 0..30 of recording 1. An empty span, a span
 * after the end and an unknown clip give nothing.
 */
#include <gtest/gtest.h>

#include "player/ExportRange.h"

namespace zr::test {
namespace {

// One clip of three recordings: 10 s at 30 fps, 10 s at 30 fps and 4 s at
// 25 fps, gap-free on the clip's time line.
ClipList OneClip() {
    ClipList clips;
    const int frames[] = {300, 300, 100};
    const int rates[] = {30, 30, 25};
    for (int i = 0; i < 3; ++i) {
        FileRecord r;
        r.frames = frames[i];
        r.frameRate = static_cast<uint8_t>(rates[i]);
        // The chain starts place the recordings at 0, 10 and 20 s on the clip's time line.
        r.chainStart = 5000 + 10 * i;
        r.clip = 0;
        clips.records.push_back(r);
    }
    ClipRow row;
    row.firstRecord = 0;
    row.recordCount = 3;
    row.chainStart = 5000;
    clips.rows.push_back(row);
    return clips;
}

TEST(ExportRange, ARangeBecomesTheFrameRangesOfTheRecordingsItSpans) {
    const ClipList clips = OneClip();
    struct Case {
        const char* name;
        double from, to;
        std::vector<ExportPiece> expected;
    } cases[] = {
        {"inside one", 2, 4.5, {{0, 60, 135}}},
        {"over a boundary", 8, 11, {{0, 240, 300}, {1, 0, 30}}},
        {"all three", 9.5, 21, {{0, 285, 300}, {1, 0, 300}, {2, 0, 25}}},
        {"to the clip's end", 23, -1, {{2, 75, 100}}},
        {"past the end is cut", 19, 99, {{1, 270, 300}, {2, 0, 100}}},
        {"the whole clip", 0, -1, {{0, 0, 300}, {1, 0, 300}, {2, 0, 100}}},
        {"empty", 5, 5, {}},
        {"after the end", 30, 40, {}},
    };
    for (const Case& c : cases) {
        const auto pieces = ExportRange::Pieces(clips, 0, c.from, c.to);
        ASSERT_EQ(pieces.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].index, c.expected[i].index) << c.name;
            EXPECT_EQ(pieces[i].firstFrame, c.expected[i].firstFrame) << c.name;
            EXPECT_EQ(pieces[i].endFrame, c.expected[i].endFrame) << c.name;
        }
    }
    // Clip index 1 does not exist in a one-row list.
    EXPECT_TRUE(ExportRange::Pieces(clips, 1, 0, 1).empty());
    // The clip lasts 300/30 + 300/30 + 100/25 = 24 s.
    EXPECT_DOUBLE_EQ(ExportRange::ClipSeconds(clips, 0), 24.0);
    // ClipTime is the recording's start plus frame/rate: 10 + 15/30 = 10.5 and 20 + 50/25 = 22.
    EXPECT_DOUBLE_EQ(ExportRange::ClipTime(clips, 1, 15), 10.5);
    EXPECT_DOUBLE_EQ(ExportRange::ClipTime(clips, 2, 50), 22.0);
}

}  // namespace
}  // namespace zr::test
