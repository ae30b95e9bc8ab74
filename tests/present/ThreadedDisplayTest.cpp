// The hand-over of finished pictures between a playback thread and a UI
// thread, run under ThreadSanitizer by `make test-tsan` (label tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "PresentTestSupport.h"
#include "present/CVideoCtx.h"
#include "present/DisplayFrameBuffer.h"

namespace zr {
namespace {

// Frames alternate between all red and all blue: a frame mixing both was torn.
bool WholeFrameOfOneColour(const DisplayFrame& f) {
    auto isRed = [](uint32_t p) { return test::R(p) > 200 && test::B(p) < 60; };
    auto isBlue = [](uint32_t p) { return test::B(p) > 200 && test::R(p) < 60; };
    return std::all_of(f.Pixels.begin(), f.Pixels.end(), isRed) ||
           std::all_of(f.Pixels.begin(), f.Pixels.end(), isBlue);
}

TEST(ThreadedDisplay, PlaybackPublishesWhileTheUiReadsAt60HzWithoutWaitingOrTearing) {
    constexpr int kFrames = 24;
    test::FakeHost host;
    DisplayFrameBuffer display;
    display.SetDisplaySize(320, 240);
    display.SetScreenSize(1920, 1080);
    std::atomic<int> ready{0};
    display.SetReadyHandler([&ready] { ready.fetch_add(1); });
    CVideoCtx ctx(host);
    ASSERT_TRUE(ctx.Init(&display, 0, 0));
    auto red = test::MakeJpeg(320, 240, test::kRed, test::kRed);
    auto blue = test::MakeJpeg(320, 240, test::kBlue, test::kBlue);
    // A slow decoder: the renderer keeps its lock well past the publish. In
    // the middle of it a UI read must finish: it never waits for the decoder.
    std::atomic<int> readsInsideFrame{0};
    std::atomic<int> readsStuck{0};
    ctx.SetFrameObserver([&](const CVideoCtx::FrameReport&) {
        auto read =
            std::async(std::launch::async, [&] { display.TryRead([](const DisplayFrame&) {}); });
        if (read.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            readsInsideFrame.fetch_add(1);
        else
            readsStuck.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });

    std::atomic<bool> playing{true};
    std::thread playback([&] {
        for (int i = 1; i <= kFrames; ++i)
            EXPECT_EQ(ctx.ProcessFrame(test::VideoFrame(i % 2 ? red : blue, i)), 0);
        playing.store(false);
    });

    int reads = 0, torn = 0, backwards = 0;
    uint64_t lastSerial = 0;
    auto readOnce = [&] {
        DisplayFrame copy;
        const bool got = display.TryRead([&](const DisplayFrame& f) { copy = f; });
        if (!got) return;
        ++reads;
        if (!WholeFrameOfOneColour(copy)) ++torn;
        if (copy.Serial < lastSerial) ++backwards;
        lastSerial = copy.Serial;
    };
    while (playing.load()) {
        readOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    playback.join();
    readOnce();
    ctx.Stop(1000);

    EXPECT_GT(reads, kFrames / 2);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    // Nothing went missing and nothing else was drawn: every frame was
    // published and announced once, and the UI ends on the last one.
    EXPECT_EQ(display.PublishedSerial(), static_cast<uint64_t>(kFrames));
    EXPECT_EQ(static_cast<uint64_t>(ready.load()), display.PublishedSerial());
    EXPECT_EQ(lastSerial, display.PublishedSerial());
    // Every read made while the renderer was decoding came back during it.
    EXPECT_EQ(readsStuck.load(), 0);
    EXPECT_EQ(readsInsideFrame.load(), kFrames);
}

}  // namespace
}  // namespace zr

namespace zr::test {
namespace {

// The front end takes each published frame over instead of copying it: it
// gets the pixels, the buffer gets the front end's previous ones back, and
// the same frame cannot be taken twice.
TEST(ThreadedDisplay, TheFrontEndTakesEachFrameOverOnce) {
    DisplayFrameBuffer display;
    DisplayFrame mine;
    EXPECT_FALSE(display.TryTake(mine)) << "nothing published yet";
    const auto publish = [&](uint32_t colour) {
        display.Publish(
            4, 2, [&](DisplayFrame& f) { std::fill(f.Pixels.begin(), f.Pixels.end(), colour); });
    };
    publish(0x112233);
    const uint32_t* published = nullptr;
    display.TryRead([&](const DisplayFrame& f) { published = f.Pixels.data(); });
    ASSERT_TRUE(display.TryTake(mine));
    EXPECT_EQ(mine.Pixels.data(), published) << "the very pixels, not a copy";
    EXPECT_EQ(mine.Width, 4);
    EXPECT_EQ(mine.Height, 2);
    EXPECT_EQ(std::vector<uint32_t>(mine.Pixels.begin(), mine.Pixels.end()),
              std::vector<uint32_t>(8, 0x112233u));
    EXPECT_EQ(mine.Serial, display.PublishedSerial());
    EXPECT_FALSE(display.TryTake(mine)) << "taken once";
    display.TryRead([](const DisplayFrame& f) { EXPECT_EQ(f.Width, 0) << "the front is empty"; });

    // The buffer renders into the pixels it got back.
    publish(0x445566);
    publish(0x778899);
    ASSERT_TRUE(display.TryTake(mine));
    EXPECT_EQ(std::vector<uint32_t>(mine.Pixels.begin(), mine.Pixels.end()),
              std::vector<uint32_t>(8, 0x778899u));
    EXPECT_EQ(mine.Serial, display.PublishedSerial());
}

// A pixel source that counts what it gives and gets back, and can refuse.
class CountingPixelMemory : public FramePixelMemory {
  public:
    void* Allocate(size_t bytes) override {
        if (refuse) return nullptr;
        void* p = ::operator new(bytes, std::align_val_t(4096));
        live.insert(p);
        ++allocations;
        return p;
    }
    bool Free(void* p, size_t) override {
        if (!live.erase(p)) return false;
        ::operator delete(p, std::align_val_t(4096));
        return true;
    }
    std::set<void*> live;
    int allocations = 0;
    bool refuse = false;
};

// A display given a source of pixel memory renders into that memory, hands
// it to the front end and back, and returns all of it; a source that has
// none leaves the frames in ordinary memory.
TEST(ThreadedDisplay, TheFramesPixelsComeFromTheDisplaysSourceAndGoBackToIt) {
    CountingPixelMemory source;
    {
        DisplayFrameBuffer display;
        display.UsePixelMemory(&source);
        DisplayFrame mine;
        mine.Pixels = FramePixels(FramePixelAllocator<uint32_t>(&source));
        int taken = 0;
        for (int i = 0; i < 6; ++i) {
            const int w = i < 3 ? 64 : 128;  // a resize half way
            display.Publish(w, 36, [&](DisplayFrame& f) {
                std::fill(f.Pixels.begin(), f.Pixels.end(), 0x010203u * i);
            });
            if (!display.TryTake(mine)) continue;
            ++taken;
            EXPECT_EQ(source.live.count(mine.Pixels.data()), 1u) << "frame " << i;
            EXPECT_EQ(mine.Pixels[0], 0x010203u * i);
            EXPECT_EQ(mine.Width, w);
        }
        EXPECT_EQ(taken, 6);
        EXPECT_GE(source.allocations, 3) << "each of the frames' pixels, again after the resize";

        source.refuse = true;
        display.Publish(256, 36, [](DisplayFrame& f) { f.Pixels[0] = 7; });
        ASSERT_TRUE(display.TryTake(mine));
        EXPECT_EQ(source.live.count(mine.Pixels.data()), 0u) << "ordinary memory when refused";
        EXPECT_EQ(mine.Pixels[0], 7u);
    }
    EXPECT_TRUE(source.live.empty()) << source.live.size() << " blocks not given back";
}

}  // namespace
}  // namespace zr::test
