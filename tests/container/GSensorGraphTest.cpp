/*
 * Checks the G-sensor strip graph. Raw readings become clamped graph values and G labels. A loaded
 * count and sample list are laid across a pixel width as step segments. A cursor position picks
 * the current sample, and once samples lie closer than the scroll step, the window scrolls with
 * it. Each graph is built by SetCount, LoadSamples and then Rebuild for a width before Steps,
 * Position or FrameAtX are asked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "container/GSensorGraph.h"

namespace zr::test {
namespace {

using namespace gsgraph;

// n samples, one every `frameStep` frames, X rising with the index.
std::vector<GSensorValue> Samples(int n, int frameStep = 3) {
    // Each value starts with its frame, i × frameStep; X is (i % 100) × 8, so it repeats after 100
    // samples and never exceeds 792.
    std::vector<GSensorValue> v;
    for (int i = 0; i < n; ++i)
        v.push_back(
            {static_cast<int16_t>(i * frameStep), static_cast<int16_t>(i % 100 * 8), -256, 512});
    return v;
}

// Keeps the order the graph needs: the count first, then the samples, then Rebuild for the width;
// the count passed is eight per sample.
GSensorGraph Loaded(int n, int width, int frameStep = 3) {
    GSensorGraph g;
    g.SetCount(static_cast<uint32_t>(n * 8));
    g.LoadSamples(Samples(n, frameStep));
    g.Rebuild(width);
    return g;
}

TEST(GSensorGraph, StoredValuesAreSixtyFourthsClampedToSixteen) {
    struct Case {
        int16_t in;
        double out;
    } cases[] = {{0, 0},       {64, 1},    {-512, -8},   {1024, 16},
                 {-1024, -16}, {1500, 16}, {-2000, -16}, {32, 0.5}};
    // Stored values are the reading over 64 clamped to ±16: 32 gives 0.5, and 1500 gives 23.4,
    // which is cut to 16.
    for (const Case& c : cases) {
        const GraphSample s = ToGraphSample({7, c.in, c.in, c.in});
        EXPECT_DOUBLE_EQ(s.x, c.out) << c.in;
        EXPECT_DOUBLE_EQ(s.z, c.out) << c.in;
        EXPECT_EQ(s.frame, 7);
    }
}

TEST(GSensorGraph, ValueLabels) {
    struct Case {
        int16_t delivered;
        const char *sign, *magnitude;
    } cases[] = {{-512, "-", "1.000G"}, {512, "+", "1.000G"}, {0, "+", "0.000G"},
                 {256, "+", "0.500G"},  {-64, "-", "0.125G"}, {1024, "+", "2.000G"},
                 {-3000, "-", "2.000G"}};
    for (const Case& c : cases) {
        // The label is the stored value over 8 in G, with three decimals and the sign apart: -512
        // stores -8 and shows "-" and "1.000G"; -3000 clamps to -16 and shows 2.000G; zero takes
        // "+".
        const GraphLabel l = FormatGraphLabel(ToGraphSample({0, c.delivered, 0, 0}).x);
        EXPECT_EQ(l.sign, c.sign) << c.delivered;
        EXPECT_EQ(l.magnitude, c.magnitude) << c.delivered;
    }
}

TEST(GSensorGraph, BaselinePerViewMode) {
    // View modes 1 and 2 share one baseline at strip height 54, while mode 0 gives 22.
    EXPECT_EQ(GraphBaseline(54, 2), 34);
    EXPECT_EQ(GraphBaseline(54, 1), 34);
    EXPECT_EQ(GraphBaseline(54, 0), 22);
    EXPECT_EQ(GraphBaseline(100, 0), 45);
}

TEST(GSensorGraph, ScaleIsWidthOverCount) {
    struct Case {
        int count, width;
        double scale;
        bool scrolls;
    } cases[] = {
        {200, 1280, 6.4, false},          {1000, 1280, 1.28, true}, {427, 1280, 1280.0 / 427, true},
        {426, 1280, 1280.0 / 426, false}, {1, 848, 848, false},     {0, 1280, kNoData, false}};
    // Scale is pixels per sample: 1280/427 ≈ 2.998 scrolls and 1280/426 ≈ 3.005 does not, so
    // kScrollStep lies between them; zero samples give kNoData.
    for (const Case& c : cases) {
        GSensorGraph g = Loaded(c.count, c.width);
        EXPECT_DOUBLE_EQ(g.Scale(), c.scale) << c.count;
        EXPECT_EQ(g.Scale() < kScrollStep, c.scrolls) << c.count;
    }
}

TEST(GSensorGraph, TwoHundredSamplesSpreadAcrossTheWidth) {
    GSensorGraph g = Loaded(200, 1280);
    const auto steps = g.Steps(1280);
    // Samples 0..3 lie left of x = 20 (0, 6.4, 12.8, 19.2): the first segment
    // kept runs from sample 3 (clamped to 20) to sample 4 at 25.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().from, 3);
    EXPECT_EQ(steps.front().x0, 20);
    EXPECT_EQ(steps.front().x1, 25);
    // steps[10] is sample 3 + 10 = 13; its end is floor(14 × 6.4 = 89.6).
    EXPECT_EQ(steps[10].from, 13);
    EXPECT_EQ(steps[10].x0, 83);  // 13 x 6.4 = 83.2
    EXPECT_EQ(steps[10].x1, 89);
    // The flat end: the last sample held from 1273.6 to 1280.
    EXPECT_EQ(steps.back().from, 199);
    EXPECT_EQ(steps.back().to, 199);
    EXPECT_EQ(steps.back().x0, 1273);
    EXPECT_EQ(steps.back().x1, 1280);
    // Samples 3 through 199 each give one step: 197.
    EXPECT_EQ(steps.size(), 197u);
}

TEST(GSensorGraph, NoDataDrawsOneFlatZeroLineAcrossTheStrip) {
    GSensorGraph g = Loaded(50, 1280);
    // After a count of 400, SetCount(0) returns true. The rebuilt graph draws one step from the
    // axis to at least the width, reads every sample index as zero and reports no label change.
    EXPECT_TRUE(g.SetCount(0));
    g.Rebuild(1280);
    EXPECT_EQ(g.Count(), 0);
    const auto steps = g.Steps(1280);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].x0, kLeft);
    EXPECT_GE(steps[0].x1, 1280);
    EXPECT_EQ(g.Sample(0).x, 0);
    EXPECT_EQ(g.Sample(49).z, 0);
    EXPECT_FALSE(g.Position(100, 30));
}

TEST(GSensorGraph, ThousandSamplesScrollWithTheCursor) {
    GSensorGraph g = Loaded(1000, 1280);
    // Frame 1500 is sample 500's; the cursor stands at x = 400.
    g.Position(400, 1499);
    EXPECT_EQ(g.Current(), 499);
    g.Position(400, 1500);
    EXPECT_EQ(g.Current(), 500);
    const auto steps = g.Steps(1280);
    int right = 0, left = 10000;
    bool atCursor = false;
    for (const CurveStep& s : steps) {
        if (s.x0 > kLeft) {
            // At 1.28 pixels per sample the scrolling graph draws each sample 3 pixels wide
            // instead; only a step cut at the axis is shorter.
            EXPECT_EQ(s.x1 - s.x0, 3);
        }
        right = std::max(right, s.x1);
        left = std::min(left, s.x0);
        if (s.from == 500 && s.x0 == 400) atCursor = true;
    }
    EXPECT_TRUE(atCursor);
    // The right end stops short of the width by kScrollRightGap, within one 3-pixel step.
    EXPECT_LE(right, 1280 - kScrollRightGap);
    EXPECT_GT(right, 1280 - kScrollRightGap - 3);
    EXPECT_EQ(left, kLeft);  // the backward run reaches past the axis, clamped
    // The window follows the cursor's sample: later, the same x shows sample 600.
    g.Position(400, 1800);
    EXPECT_EQ(g.Current(), 600);
    bool moved = false;
    for (const CurveStep& s : g.Steps(1280))
        if (s.from == 600 && s.x0 == 400) moved = true;
    EXPECT_TRUE(moved);
}

TEST(GSensorGraph, ScrollKeepsTheCurrentSamplesPlaceWhileItStays) {
    GSensorGraph g = Loaded(1000, 1280);
    g.Position(400, 300);
    g.Steps(1280);
    // Frame 300 is still sample 100, so the window laid out by the previous Steps keeps it at 400
    // though the cursor is now at 420.
    g.Position(420, 300);  // the thumb moved a pixel, the sample did not change
    bool kept = false;
    for (const CurveStep& s : g.Steps(1280))
        if (s.from == g.Current() && s.x0 == 400) kept = true;
    EXPECT_TRUE(kept);
}

TEST(GSensorGraph, PositionFindsTheSampleAndLabelsIt) {
    GSensorGraph g = Loaded(10, 1280, 30);  // frames 0, 30, ..., 270
    struct Step {
        int frame;
        bool labels;
        int current;
    } steps[] = {{0, true, 0},    {15, false, 0}, {30, true, 1},  {31, false, 1},  {150, true, 5},
                 {151, false, 5}, {240, true, 8}, {270, true, 8}, {500, false, 8}, {60, true, 2}};
    // Position returns true when a frame lands on a sample's frame. Frames 15 and 31 fall between
    // samples and leave the current sample as it was, and moving back to 60 works too.
    for (const Step& s : steps) {
        EXPECT_EQ(g.Position(100, s.frame), s.labels) << s.frame;
        EXPECT_EQ(g.Current(), s.current) << s.frame;
    }
    // The labels show the sample that was current when the frame came.
    g.Position(100, 90);
    EXPECT_EQ(g.LabelSample().frame, 60);
    EXPECT_EQ(g.Current(), 3);
    EXPECT_EQ(g.CursorX(), 100);
}

TEST(GSensorGraph, ShortBlockNeverShowsTheLastRecordingsSamples) {
    GSensorGraph g = Loaded(100, 1280);
    // Loading 40 samples after 100 leaves a count of 40, not the 100 the count promises, so
    // nothing of the earlier load is kept.
    g.SetCount(100 * 8);
    g.LoadSamples(Samples(40));
    g.Rebuild(1280);
    EXPECT_EQ(g.Count(), 40);
}

TEST(GSensorGraph, AtMost8500Samples) {
    // 9000 loaded samples are cut to kMaxSamples.
    GSensorGraph g = Loaded(9000, 1280);
    EXPECT_EQ(g.Count(), kMaxSamples);
}

TEST(GSensorGraph, AClickMeansTheFrameOfTheSampleDrawnThere) {
    GSensorGraph g = Loaded(200, 1280);  // 6.4 pixels per sample, a sample every 3 frames
    EXPECT_EQ(g.FrameAtX(1280, 83), 13 * 3);
    // x 88 lies between sample 13 at 83.2 and sample 14 at 89.6 and is nearer the latter, so the
    // frame is 14 × 3 = 42.
    EXPECT_EQ(g.FrameAtX(1280, 88), 14 * 3);  // nearer to sample 14 at 89
    EXPECT_EQ(g.FrameAtX(1280, 1279), 199 * 3);
    // A click left of the axis takes sample 3, the first drawn, at x 20, so frame 9.
    EXPECT_EQ(g.FrameAtX(1280, 0), 3 * 3);  // left of the axis: the first drawn sample

    // Scrolling: the cursor's sample lies under the cursor.
    GSensorGraph scroll = Loaded(1000, 1280);
    scroll.Position(600, 1500);
    EXPECT_EQ(scroll.FrameAtX(1280, 600), 1500);
    // Scrolling draws samples 3 pixels apart, so three pixels right of the cursor is the next
    // sample, frame 1503.
    EXPECT_EQ(scroll.FrameAtX(1280, 603), 1503);

    GSensorGraph empty;
    // A graph never loaded answers -1.
    EXPECT_EQ(empty.FrameAtX(1280, 100), -1);
}

}  // namespace
}  // namespace zr::test
