#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "PresentTestSupport.h"
#include "present/CDisplayGeometry.h"
#include "present/CVideoCtx.h"
#include "present/DisplayFrameBuffer.h"

namespace zr {
namespace {

using test::B;
using test::G;
using test::R;

class VideoCtxTest : public ::testing::Test {
  protected:
    VideoCtxTest() : ctx(host) {
        display.SetDisplaySize(1280, 720);
        display.SetScreenSize(1920, 1080);
        EXPECT_TRUE(ctx.SetupDisplay(&display, 0));
    }
    int Render(std::vector<uint8_t>& jpeg, int gps = 0) {
        return ctx.ProcessFrame(test::VideoFrame(jpeg, 7, gps));
    }
    // Two frames with the same settings (the second must look like the first).
    int RenderNext(std::vector<uint8_t>& jpeg) {
        Render(jpeg);
        return Render(jpeg);
    }
    uint32_t Picture(int x, int y) const { return ctx.Picture().Pixel(x, y); }
    uint32_t Shown(int x, int y) const { return test::ShownPixel(display, x, y); }

    test::FakeHost host;
    DisplayFrameBuffer display;
    CVideoCtx ctx;
};

TEST_F(VideoCtxTest, DecodedFrameShowsItsColoursInTheSurfaceAndWindow) {
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_EQ(ctx.ResolutionCode(), 2);
    const uint32_t left = Picture(100, 360);
    const uint32_t right = Picture(1100, 360);
    EXPECT_GT(R(left), 200);
    EXPECT_LT(B(left), 60);
    EXPECT_GT(B(right), 200);
    EXPECT_LT(R(right), 60);
    // Presented unmirrored into the 1280 x 720 display.
    EXPECT_EQ(Shown(100, 360), left);
    EXPECT_EQ(Shown(1100, 360), right);
    EXPECT_EQ(host.settings.textAreaWidth.load(), 1280);
}

TEST_F(VideoCtxTest, NeutralColourChangesNothingAndEachSettingMovesPixelsItsWay) {
    auto jpeg = test::MakeJpeg(1280, 720, test::Yuv{60, 100, 160}, test::Yuv{110, 128, 128});
    ASSERT_EQ(Render(jpeg), 0);
    const uint32_t base = Picture(100, 100);
    const uint32_t baseBright = Picture(1100, 100);

    host.settings.brightness = 0;
    host.settings.contrast = 0;
    host.settings.saturation = 0;
    ASSERT_EQ(RenderNext(jpeg), 0);
    EXPECT_EQ(Picture(100, 100), base);

    host.settings.brightness = 40;
    ASSERT_EQ(RenderNext(jpeg), 0);
    const uint32_t brighter = Picture(100, 100);
    EXPECT_GT(R(brighter) + G(brighter) + B(brighter), R(base) + G(base) + B(base) + 60);

    host.settings.brightness = 0;
    host.settings.contrast = 100;  // doubles contrast: the grey pair moves apart
    ASSERT_EQ(RenderNext(jpeg), 0);
    const int baseSpread = G(baseBright) - G(base);
    const int spread = G(Picture(1100, 100)) - G(Picture(100, 100));
    EXPECT_GT(spread, baseSpread * 3 / 2);

    host.settings.contrast = 0;
    host.settings.saturation = -100;  // no colour left
    ASSERT_EQ(RenderNext(jpeg), 0);
    const uint32_t grey = Picture(100, 100);
    EXPECT_NEAR(R(grey), B(grey), 3);
    EXPECT_NEAR(R(grey), G(grey), 3);
    EXPECT_GT(R(base) - B(base), 40);
}

// A paused picture drawn again (the colour window's refresh) shows the values
// of that moment, and after a reset it is the unadjusted picture, not black.
TEST_F(VideoCtxTest, ColourChangeShowsOnTheVeryNextDrawingAndResetRestoresThePicture) {
    auto jpeg = test::MakeJpeg(1280, 720, test::Yuv{110, 100, 160}, test::Yuv{110, 128, 128});
    ASSERT_EQ(Render(jpeg), 0);
    const uint32_t base = Picture(100, 100);
    const auto sum = [](uint32_t p) { return R(p) + G(p) + B(p); };

    host.settings.brightness = 40;
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_GT(sum(Picture(100, 100)), sum(base) + 60);
    EXPECT_EQ(Shown(100, 100), Picture(100, 100));

    host.settings.brightness = -100;
    host.settings.contrast = -80;
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_LT(sum(Picture(100, 100)), 30);

    host.settings.brightness = 0;
    host.settings.contrast = 0;
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_EQ(Picture(100, 100), base);
    EXPECT_EQ(Shown(100, 100), base);
}

TEST_F(VideoCtxTest, ColourValuesAreSixteenSixteenAndTheInitialWordsAreNeutral) {
    EXPECT_EQ(CVideoCtx::BrightnessValue(0), 0);
    EXPECT_EQ(CVideoCtx::ContrastOrSaturationValue(0), 65536);
    EXPECT_EQ(CVideoCtx::ContrastOrSaturationValue(100), 131072);
    EXPECT_EQ(CVideoCtx::ContrastOrSaturationValue(0x10000), 65536);
    EXPECT_EQ(CVideoCtx::BrightnessValue(-100), -65535);
}

TEST_F(VideoCtxTest, RotationShowsTheRightHalfOnTheLeft) {
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    host.settings.rotate180 = 1;
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_TRUE(ctx.LastPresent().mirrored);
    EXPECT_GT(B(Shown(100, 360)), 200);
    EXPECT_GT(R(Shown(1100, 360)), 200);
}

TEST_F(VideoCtxTest, ChannelSelectionShowsOneHalfOfASideBySidePicture) {
    auto jpeg = test::MakeJpeg(1280, 480, test::kRed, test::kBlue);
    display.SetDisplaySize(1280, 480);
    host.settings.channelSelect = 2;
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_EQ(ctx.ResolutionCode(), 3);
    EXPECT_EQ(ctx.LastPresent().source.left, 640);
    const Rect dest = ctx.LastPresent().dest;
    EXPECT_GT(B(Shown(dest.left + 10, 240)), 200);
    EXPECT_GT(B(Shown(dest.right - 10, 240)), 200);
    // Outside the boxed destination the display is black.
    EXPECT_EQ(Shown(5, 240) & 0xFFFFFF, 0u);
}

// Counts white stamp pixels with black next to them in a picture area.
int StampPixels(const PictureSurface& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = s.Pixel(x, y);
            if (R(p) > 230 && G(p) > 230 && B(p) > 230 && (s.Pixel(x + 1, y) & 0xFFFFFF) < 0x202020)
                ++n;
        }
    return n;
}

TEST_F(VideoCtxTest, HalfHeightPicturesGetTheDateStampOthersDoNot) {
    auto half = test::MakeJpeg(720, 240, test::kGrey, test::kGrey);
    display.SetDisplaySize(720, 480);
    ASSERT_EQ(Render(half), 0);
    EXPECT_EQ(ctx.ResolutionCode(), 9);
    // The stamp sits at x = 420.., y = 223.. of the picture (scaled 1:1 in width).
    const int w = host.settings.textAreaWidth.load();
    const int h = host.settings.textAreaHeight.load();
    ASSERT_EQ(h, 240);
    EXPECT_GT(StampPixels(ctx.Picture(), 400 * w / 720, h - 20, w, h), 20);
    EXPECT_EQ(StampPixels(ctx.Picture(), 0, 0, 380 * w / 720, h - 20), 0);

    auto hd = test::MakeJpeg(1280, 720, test::kGrey, test::kGrey);
    display.SetDisplaySize(1280, 720);
    ASSERT_EQ(Render(hd), 0);
    EXPECT_EQ(StampPixels(ctx.Picture(), 0, 0, 1280, 720), 0);
}

TEST_F(VideoCtxTest, GpsStatesPostTheirMessages) {
    auto jpeg = test::MakeJpeg(640, 480, test::kGrey, test::kGrey);
    _frame_t f = test::VideoFrame(jpeg, 42, 1);
    f.Latitude = 47.5;
    f.Longitude = -8.25;
    f.Speed = 88.8;
    f.Direction = 270;
    ASSERT_EQ(ctx.ProcessFrame(f), 0);
    auto m = host.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, msg::kFramePos);
    EXPECT_EQ(m[0].value, 42);
    EXPECT_EQ(m[1].message, msg::kGpsInfo);
    EXPECT_EQ(m[1].notice.Valid, 1);
    EXPECT_EQ(m[1].notice.FrameNumber, 42);
    EXPECT_DOUBLE_EQ(m[1].notice.Latitude, 47.5);
    EXPECT_DOUBLE_EQ(m[1].notice.Longitude, -8.25);
    EXPECT_DOUBLE_EQ(m[1].notice.Direction, 270);

    const int table[][2] = {{0, 0}, {2, msg::kGpsInfo}, {3, msg::kGpsClear}, {9, 0}};
    for (const auto& c : table) {
        host.posted.clear();
        ASSERT_EQ(ctx.ProcessFrame(test::VideoFrame(jpeg, 5, c[0])), 0);
        m = host.Messages();
        ASSERT_EQ(m.size(), c[1] ? 2u : 1u) << "state " << c[0];
        EXPECT_EQ(m[0].message, msg::kFramePos);
        if (c[1]) {
            EXPECT_EQ(m[1].message, c[1]);
        }
        if (c[1] == msg::kGpsInfo) {
            EXPECT_EQ(m[1].notice.Valid, 0);
        }
    }
}

TEST_F(VideoCtxTest, BrokenPictureFailsAndKeepsTheLastOne) {
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    ASSERT_EQ(Render(jpeg), 0);
    const uint64_t presents = display.PublishedSerial();
    std::vector<uint8_t> junk(1000, 0x55);
    EXPECT_EQ(Render(junk), 1);
    EXPECT_EQ(display.PublishedSerial(), presents);
    EXPECT_GT(R(Shown(100, 360)), 200);
}

// Waits (up to 5 s) until `done` holds; the renderer's thread works on its own time.
template <typename F>
bool Eventually(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A refresh never renders on the caller's thread: asked in the middle of a
// frame it returns at once, and the renderer's own thread then renders the
// kept frame (its own copy of the bytes) again and publishes it, telling the
// user interface nothing new.
TEST_F(VideoCtxTest, RefreshReturnsAtOnceAndTheRenderersThreadPublishesTheKeptFrame) {
    ASSERT_TRUE(ctx.Start());
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    bool returned = false;
    uint64_t servedInFrame = 99;
    ctx.SetFrameObserver([&](const CVideoCtx::FrameReport&) {
        if (servedInFrame != 99) return;
        // Still inside the frame: the request must not wait for it.
        auto refresh = std::async(std::launch::async, [&] { ctx.Refresh(); });
        returned = refresh.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        servedInFrame = ctx.RefreshesServed();
    });
    ASSERT_EQ(Render(jpeg), 0);
    ctx.SetFrameObserver(nullptr);
    EXPECT_TRUE(returned);
    EXPECT_EQ(servedInFrame, 0u);  // the renderer's thread waited for the frame
    ASSERT_TRUE(Eventually([&] { return ctx.RefreshesServed() == 1; }));
    const size_t messages = host.Messages().size();
    const uint64_t serial = display.PublishedSerial();

    // The engine's buffer may be gone by now; the kept frame is ours.
    std::fill(jpeg.begin(), jpeg.end(), 0);
    host.settings.rotate180 = 1;
    ctx.Refresh();
    ASSERT_TRUE(Eventually([&] { return ctx.RefreshesServed() == 2; }));
    EXPECT_EQ(display.PublishedSerial(), serial + 1);
    EXPECT_GT(B(Shown(100, 360)), 200);
    EXPECT_GT(R(Shown(1100, 360)), 200);
    EXPECT_EQ(host.Messages().size(), messages);
    ctx.Stop(1000);
}

// The front end only changes the display's size: the idle renderer notices
// and publishes the picture again for the new size.
TEST_F(VideoCtxTest, ResizedDisplayGetsThePictureAgainForItsSize) {
    ASSERT_TRUE(ctx.Start());
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    ASSERT_EQ(Render(jpeg), 0);
    display.SetDisplaySize(640, 360);
    int width = 0;
    ASSERT_TRUE(Eventually([&] {
        display.TryRead([&](const DisplayFrame& f) { width = f.Width; });
        return width == 640;
    }));
    EXPECT_GT(R(Shown(50, 180)), 200);
    EXPECT_GT(B(Shown(590, 180)), 200);
    ctx.Stop(1000);
}

// The redraw follows the front end's resize and nothing else: the same size
// again draws nothing, and a renderer that is gone is no longer told.
TEST_F(VideoCtxTest, OnlyARealResizeRedrawsAndAGoneRendererIsNotTold) {
    ASSERT_TRUE(ctx.Start());
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    ASSERT_EQ(Render(jpeg), 0);
    const uint64_t afterFrame = display.PublishedSerial();
    display.SetDisplaySize(1280, 720);
    display.SetScreenSize(1920, 1080);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ctx.RefreshesServed(), 0u);
    EXPECT_EQ(display.PublishedSerial(), afterFrame);

    display.SetScreenSize(2560, 1440);
    ASSERT_TRUE(Eventually([&] { return ctx.RefreshesServed() == 1; }));
    ctx.Stop(1000);
    {
        DisplayFrameBuffer other;
        test::FakeHost otherHost;
        {
            CVideoCtx gone(otherHost);
            ASSERT_TRUE(gone.SetupDisplay(&other, 0));
        }
        other.SetDisplaySize(320, 240);  // must not reach the destroyed renderer
        EXPECT_EQ(other.PublishedSerial(), 0u);
    }
}

// Full screen is a display exactly 4 pixels smaller than the screen the front
// end named: the picture is then boxed on the screen, not in the window.
TEST_F(VideoCtxTest, FullScreenFollowsTheScreenSizeOfTheBuffer) {
    auto jpeg = test::MakeJpeg(640, 480, test::kGrey, test::kGrey);
    struct Case {
        int displayW, displayH, screenW, screenH;
        bool full;
    } cases[] = {
        {1916, 1076, 1920, 1080, true},
        {1276, 1020, 1280, 1024, true},
        {1915, 1076, 1920, 1080, false},
        {1280, 720, 1920, 1080, false},
    };
    for (const Case& c : cases) {
        display.SetDisplaySize(c.displayW, c.displayH);
        display.SetScreenSize(c.screenW, c.screenH);
        ASSERT_EQ(Render(jpeg), 0);
        const Rect expected =
            c.full ? CDisplayGeometry::BoxFullScreen(c.screenW, c.screenH, 1, 0)
                   : CDisplayGeometry::BoxWindowed(Rect{0, 0, c.displayW, c.displayH}, 1, 0);
        EXPECT_EQ(ctx.LastPresent().dest, expected) << c.displayW << "x" << c.displayH;
        int w = 0, h = 0;
        display.TryRead([&](const DisplayFrame& f) {
            w = f.Width;
            h = f.Height;
        });
        EXPECT_EQ(w, c.displayW);
        EXPECT_EQ(h, c.displayH);
    }
}

// The front end's full screen (the display as large as the screen): every
// recording fills the screen keeping the shape it is seen in, or stretched,
// and the whole picture is shown, never cut at the screen's edge.
TEST_F(VideoCtxTest, FullScreenFillsTheScreenKeepingTheAspectOrStretched) {
    struct Case {
        const char* name;
        int w, h, channel;
        Rect kept;  // on a 1366 x 768 screen
    } cases[] = {
        {"NTSC half height", 720, 240, 0, Rect{107, 0, 1259, 768}},  // 3:2
        {"PAL half height", 720, 288, 0, Rect{203, 0, 1163, 768}},   // 5:4
        {"two channels", 1280, 480, 0, Rect{0, 129, 1366, 639}},     // 8:3
        {"channel 1", 1280, 480, 1, Rect{171, 0, 1195, 768}},        // 4:3
        {"channel 2", 1280, 480, 2, Rect{171, 0, 1195, 768}},
        {"HD", 1280, 720, 0, Rect{3, 0, 1363, 768}},  // 16:9
    };
    display.SetDisplaySize(1366, 768);
    display.SetScreenSize(1366, 768);
    display.SetFullScreen(true);
    for (const Case& c : cases) {
        auto jpeg = test::MakeJpeg(c.w, c.h, test::kRed, test::kBlue);
        host.settings.channelSelect = c.channel;
        host.settings.stretch = 0;
        ASSERT_EQ(Render(jpeg), 0) << c.name;
        CVideoCtx::PresentReport r = ctx.LastPresent();
        EXPECT_EQ(r.dest, c.kept) << c.name;
        // The whole scaled picture (or its chosen half) is the source.
        const int sw = r.source.Width() * (c.channel ? 2 : 1);
        EXPECT_GE(sw, c.w - 2) << c.name;
        EXPECT_GE(r.source.Height(), c.h) << c.name;
        // The picture's colour reaches both sides of the box.
        const uint32_t left = Shown(c.kept.left + 4, 384);
        const uint32_t right = Shown(c.kept.right - 5, 384);
        if (c.channel != 2) {
            EXPECT_GT(R(left), 150) << c.name;
        }
        if (c.channel != 1) {
            EXPECT_GT(B(right), 150) << c.name;
        }

        host.settings.stretch = 1;
        ASSERT_EQ(Render(jpeg), 0) << c.name;
        EXPECT_EQ(ctx.LastPresent().dest, (Rect{0, 0, 1366, 768})) << c.name;
    }
    host.settings.channelSelect = 0;
    host.settings.stretch = 0;
}

TEST_F(VideoCtxTest, SpeedLabelIsDrawnAtFastSpeedsUnlessStopped) {
    auto jpeg = test::MakeJpeg(1280, 720, test::kGrey, test::kGrey);
    _frame_t f = test::VideoFrame(jpeg);
    f.SpeedIndex = 5;  // X5
    ASSERT_EQ(ctx.ProcessFrame(f), 0);
    auto greenPixels = [&] {
        int n = 0;
        for (int y = 10; y < 50; ++y)
            for (int x = 1200; x < 1280; ++x) {
                const uint32_t p = Picture(x, y);
                if (G(p) > 200 && R(p) < 50 && B(p) < 50) ++n;
            }
        return n;
    };
    EXPECT_GT(greenPixels(), 30);
    host.settings.stopped = 1;
    ASSERT_EQ(ctx.ProcessFrame(f), 0);
    EXPECT_EQ(greenPixels(), 0);
    EXPECT_STREQ(CVideoCtx::SpeedLabel(9), "X1/5");
}

TEST(VideoCtxReducedDecode, APictureIsReducedWhileItStillCoversTheShownSize) {
    const struct {
        int fullW, fullH, destW, destH, n;
    } cases[] = {
        {1280, 720, 1280, 720, 0}, {1280, 720, 641, 360, 0}, {1280, 720, 640, 360, 1},
        {1280, 720, 640, 361, 0},  {1280, 720, 320, 180, 2}, {1280, 720, 100, 50, 3},
        {720, 480, 360, 240, 1},   {1280, 720, 0, 0, 0},     {0, 0, 640, 360, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVideoCtx::ReducedDecodeFor(c.fullW, c.fullH, c.destW, c.destH), c.n)
            << c.fullW << "x" << c.fullH << " shown at " << c.destW << "x" << c.destH;
}

// Shown at half size or less, a picture is decoded at that size and looks
// the same; shown larger again, it is decoded whole before it is shown.
TEST_F(VideoCtxTest, APictureShownAtHalfSizeOrLessIsDecodedAtThatSize) {
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    display.SetDisplaySize(640, 360);
    ASSERT_EQ(Render(jpeg), 0);
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_EQ(ctx.ReducedDecode(), 1);
    EXPECT_EQ(ctx.DecodedWidth(), 1280);
    EXPECT_EQ(ctx.ResolutionCode(), 2);
    EXPECT_GT(R(Shown(50, 180)), 200);
    EXPECT_GT(B(Shown(590, 180)), 200);
    display.SetDisplaySize(320, 180);
    ASSERT_EQ(Render(jpeg), 0);
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_EQ(ctx.ReducedDecode(), 2);
    EXPECT_GT(B(Shown(300, 90)), 200);
    display.SetDisplaySize(1280, 720);
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_EQ(ctx.ReducedDecode(), 0);
    EXPECT_GT(R(Shown(100, 360)), 200);
    EXPECT_GT(B(Shown(1100, 360)), 200);
    EXPECT_EQ(host.settings.textAreaWidth.load(), 1280);
}

// A half-height picture carries its date stamp in the decoded picture: it is
// never reduced.
TEST_F(VideoCtxTest, HalfHeightPicturesAreNeverReduced) {
    auto jpeg = test::MakeJpeg(720, 240, test::kRed, test::kBlue);
    display.SetDisplaySize(320, 200);
    ASSERT_EQ(Render(jpeg), 0);
    ASSERT_EQ(Render(jpeg), 0);
    EXPECT_EQ(ctx.ReducedDecode(), 0);
}

}  // namespace
}  // namespace zr
