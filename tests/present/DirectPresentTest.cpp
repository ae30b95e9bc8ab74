// Frames shown 1:1 are scaled straight into the display's frame instead of
// into the renderer's picture and copied from there: the display must get
// the very same bytes either way, in every view size, with the speed label,
// adjusted colour, a turned or boxed picture, and after a reset.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PresentTestSupport.h"
#include "present/CVideoCtx.h"
#include "present/DisplayFrameBuffer.h"

namespace zr {
namespace {

// One renderer with its display; `direct` chooses the path.
struct Renderer {
    explicit Renderer(bool direct) : ctx(host) {
        ctx.SetDirectPresent(direct);
        display.SetScreenSize(1920, 1080);
    }
    DisplayFrame Shown() const {
        DisplayFrame copy;
        display.TryRead([&](const DisplayFrame& f) { copy = f; });
        return copy;
    }
    test::FakeHost host;
    DisplayFrameBuffer display;
    CVideoCtx ctx;
};

struct Case {
    const char* name;
    int pictureW, pictureH;
    int displayW, displayH;
    int speedIndex;  // 1: X1, no label
    int brightness, contrast;
    bool turned;
    bool direct;  // the frame may go straight to the display
};

void Configure(Renderer& r, const Case& c) {
    r.display.SetDisplaySize(c.displayW, c.displayH);
    r.host.settings.brightness = c.brightness;
    r.host.settings.contrast = c.contrast;
    r.host.settings.rotate180 = c.turned ? 1 : 0;
}

// Pixels of two frames that differ (-1: the sizes differ).
long Differing(const DisplayFrame& a, const DisplayFrame& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size()) return -1;
    long n = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i) n += a.Pixels[i] != b.Pixels[i];
    return n;
}

class DirectPresent : public ::testing::TestWithParam<Case> {};

TEST_P(DirectPresent, TheDisplayGetsTheSameBytesAsThroughThePicture) {
    const Case& c = GetParam();
    auto jpeg = test::MakeDetailedJpeg(c.pictureW, c.pictureH);
    ASSERT_FALSE(jpeg.empty());
    Renderer through(false), direct(true);
    for (Renderer* r : {&through, &direct}) {
        Configure(*r, c);
        ASSERT_TRUE(r->ctx.SetupDisplay(&r->display, 0));
        // Three frames: the first sizes the scaler, a reduced decode starts
        // with the second; the label is drawn on every one.
        for (int n = 1; n <= 3; ++n) {
            _frame_t f = test::VideoFrame(jpeg, n);
            f.SpeedIndex = c.speedIndex;
            ASSERT_EQ(r->ctx.ProcessFrame(f), 0);
        }
    }
    EXPECT_EQ(through.ctx.DirectFrames(), 0u);
    if (c.direct)
        EXPECT_GE(direct.ctx.DirectFrames(), 2u);
    else
        EXPECT_EQ(direct.ctx.DirectFrames(), 0u);
    const DisplayFrame a = through.Shown(), b = direct.Shown();
    ASSERT_EQ(a.Width, c.displayW);
    EXPECT_EQ(Differing(a, b), 0);
    const auto pa = through.ctx.LastPresent(), pb = direct.ctx.LastPresent();
    EXPECT_EQ(pa.source, pb.source);
    EXPECT_EQ(pa.dest, pb.dest);
}

INSTANTIATE_TEST_SUITE_P(
    Views, DirectPresent,
    ::testing::Values(Case{"small", 1280, 720, 640, 360, 1, 0, 0, false, true},
                      Case{"medium", 1280, 720, 848, 480, 1, 0, 0, false, true},
                      Case{"large", 1280, 720, 1280, 720, 1, 0, 0, false, true},
                      Case{"speedLabel", 1280, 720, 640, 360, 6, 0, 0, false, true},
                      Case{"colour", 1280, 720, 848, 480, 1, 30, 20, false, true},
                      Case{"boxedAbove", 1280, 720, 640, 400, 1, 0, 0, false, true},
                      Case{"boxedBeside", 1280, 720, 700, 360, 1, 0, 0, false, false},
                      Case{"turned", 1280, 720, 640, 360, 5, 0, 0, true, false},
                      Case{"vga", 640, 480, 640, 480, 1, 0, 0, false, true},
                      Case{"halfHeightStamped", 720, 240, 720, 480, 1, 0, 0, false, false}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// After a reset (the recording closed) a resize shows the last frame again,
// drawn for the new size, though it went straight to the display and never
// into the picture.
TEST(DirectPresentRefresh, AResizeAfterAResetShowsTheLastFrameAtTheNewSize) {
    auto jpeg = test::MakeDetailedJpeg(1280, 720);
    Renderer reference(false), direct(true);
    reference.display.SetDisplaySize(800, 450);
    ASSERT_TRUE(reference.ctx.SetupDisplay(&reference.display, 0));
    for (int n = 1; n <= 2; ++n) {
        _frame_t f = test::VideoFrame(jpeg, n);
        ASSERT_EQ(reference.ctx.ProcessFrame(f), 0);
    }

    direct.display.SetDisplaySize(640, 360);
    ASSERT_TRUE(direct.ctx.Init(&direct.display, 0, 0));
    for (int n = 1; n <= 2; ++n) {
        _frame_t f = test::VideoFrame(jpeg, n);
        ASSERT_EQ(direct.ctx.ProcessFrame(f), 0);
    }
    EXPECT_GE(direct.ctx.DirectFrames(), 1u);
    direct.ctx.Reset();
    const uint64_t published = direct.display.PublishedSerial();
    direct.display.SetDisplaySize(800, 450);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (direct.display.PublishedSerial() == published &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(direct.display.PublishedSerial(), published);
    direct.ctx.Stop(5000);

    const DisplayFrame a = reference.Shown(), b = direct.Shown();
    ASSERT_EQ(b.Width, 800);
    EXPECT_EQ(Differing(a, b), 0);
}

}  // namespace
}  // namespace zr
