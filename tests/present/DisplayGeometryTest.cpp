/*
 * Pins the display geometry rules with fixed numbers: the resolution code for each picture size,
 * when a window counts as full screen, fitting a window to the source aspect, boxing a windowed or
 * full-screen picture, and which source rectangle a channel reads. Each test checks concrete
 * rectangles, so any change to rounding or centring shows up as a different number.
 */
#include <gtest/gtest.h>

#include "present/CDisplayGeometry.h"

namespace zr {
namespace {

// Any size not in the table, such as 800x600, gets code 0.
TEST(DisplayGeometry, ResolutionCodesFollowTheTable) {
    const int cases[][3] = {{640, 480, 1}, {1280, 720, 2}, {1280, 480, 3},   {720, 480, 4},
                            {720, 576, 5}, {640, 390, 6},  {640, 360, 7},    {1440, 240, 8},
                            {720, 240, 9}, {720, 288, 10}, {1920, 1080, 11}, {800, 600, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CDisplayGeometry::ResolutionCode(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
}

TEST(DisplayGeometry, WindowFourPixelsSmallerThanTheScreenIsFullScreen) {
    // Only a window exactly four pixels short in both directions counts; a window of the exact
    // screen size does not.
    EXPECT_TRUE(CDisplayGeometry::IsFullScreen(Rect{0, 0, 1916, 1076}, 1920, 1080));
    EXPECT_FALSE(CDisplayGeometry::IsFullScreen(Rect{0, 0, 1920, 1080}, 1920, 1080));
    EXPECT_FALSE(CDisplayGeometry::IsFullScreen(Rect{0, 0, 1916, 1000}, 1920, 1080));
}

// 800 columns at 16:9 need 450 rows, centred in 600 from row 75; 480 rows at 4:3 need 640 columns,
// centred in 1000 from column 180.
TEST(DisplayGeometry, FitsWindowsToTheSourceAspect) {
    // 16:9 source in a 4:3 window: rows off top and bottom.
    EXPECT_EQ(CDisplayGeometry::FitToSource(Rect{0, 0, 800, 600}, 1280, 720),
              (Rect{0, 75, 800, 525}));
    // 4:3 source in a wide window: margins left and right.
    EXPECT_EQ(CDisplayGeometry::FitToSource(Rect{0, 0, 1000, 480}, 640, 480),
              (Rect{180, 0, 820, 480}));
    // Unknown sizes are left alone.
    EXPECT_EQ(CDisplayGeometry::FitToSource(Rect{0, 0, 1000, 480}, 800, 600),
              (Rect{0, 0, 1000, 480}));
}

TEST(DisplayGeometry, VgaPictureInLargerWindowIsA630ColumnOf480Rows) {
    // Code 1, channel 0: a 630x480 box centred on the window's middle at 500, 350.
    const Rect r = CDisplayGeometry::BoxWindowed(Rect{0, 0, 1000, 700}, 1, 0);
    EXPECT_EQ(r.Width(), 630);
    EXPECT_EQ(r.Height(), 480);
    EXPECT_EQ(r.left, 500 - 315);
    EXPECT_EQ(r.top, 350 - 240);
}

TEST(DisplayGeometry, OneChannelIsBoxedToFourByThreeWithThreePixelsMore) {
    // Code 3 gives one channel 640 + 6 columns; channel 2 then reads the right half and channel 1
    // the left half, one column short.
    const Rect r = CDisplayGeometry::BoxWindowed(Rect{0, 0, 1280, 480}, 3, 2);
    EXPECT_EQ(r.Height(), 480);
    EXPECT_EQ(r.Width(), 640 + 6);
    const Rect src = CDisplayGeometry::SourceRect(Rect{0, 0, 1280, 480}, r, 3, 2);
    EXPECT_EQ(src, (Rect{640, 0, 1280, 480}));
    EXPECT_EQ(CDisplayGeometry::SourceRect(Rect{0, 0, 1280, 480}, r, 3, 1), (Rect{0, 0, 639, 480}));
}

TEST(DisplayGeometry, HalfHeightSourcesShowTheirRowsStretched) {
    const Rect dest{0, 0, 720, 480};
    // Codes 9 and 10 read only 240 or 288 source rows, which fill all 480 display rows.
    EXPECT_EQ(CDisplayGeometry::SourceRect(Rect{0, 0, 720, 480}, dest, 9, 0),
              (Rect{0, 0, 720, 240}));
    EXPECT_EQ(CDisplayGeometry::SourceRect(Rect{0, 0, 720, 576}, dest, 10, 0),
              (Rect{0, 0, 720, 288}));
}

TEST(DisplayGeometry, FullScreenBoxesBothChannelsToEightByThree) {
    // Code 3 gets 384 rows (1024 * 3 / 8), centred in 768 from row 192; code 2 gets 1024 * 9 / 16
    // = 576 rows.
    EXPECT_EQ(CDisplayGeometry::BoxFullScreen(1024, 768, 3, 0), (Rect{0, 192, 1024, 576}));
    EXPECT_EQ(CDisplayGeometry::BoxFullScreen(1024, 768, 2, 0).Height(), 576);
}

}  // namespace
}  // namespace zr
