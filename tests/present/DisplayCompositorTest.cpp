// The compositor against a plain pixel-by-pixel statement of what a display
// frame shows: each display pixel inside the destination takes the source
// pixel its position maps to (mirrored for a rotated picture), opaque;
// everything else is black.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "present/DisplayCompositor.h"
#include "present/DisplayFrameBuffer.h"
#include "present/Rect.h"
#include "present/SurfaceLock.h"

namespace zr {
namespace {

// A 32-bit picture whose rows are pitch pixels long, so the pixels past width in each row are
// padding that must never reach the display.
struct Picture {
    Picture(int w, int h, int pitchPixels) : width(w), height(h), pitch(pitchPixels) {
        pixels.resize(static_cast<size_t>(pitch) * h);
        // Fills every pixel, padding included, with a value that varies from pixel to pixel and
        // has a zero top byte, so a pixel read from the wrong place or left without alpha shows up
        // as a mismatch.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
    }
    SurfaceLock Lock() {
        // The lock's pitch is in bytes, four per pixel: a 70-pixel pitch is 280.
        return SurfaceLock{reinterpret_cast<uint8_t*>(pixels.data()), pitch * 4, width, height, 32};
    }
    int width, height, pitch;
    std::vector<uint32_t> pixels;
};

// Reference model for one display pixel, worked out independently of the compositor with 64-bit
// intermediate products.
uint32_t Expected(const Picture& p, const Rect& source, const Rect& dest, bool mirrored, int x,
                  int y) {
    if (x < dest.left || x >= dest.right || y < dest.top || y >= dest.bottom)
        return DisplayCompositor::kBlack;
    // Scales the offset into the destination to the source by integer division: in the downscaled
    // case x = 10 gives 6 * 64 / 32 = 12, and y = 5 gives 3 * 36 / 18 = 6.
    int sx = source.left + static_cast<int>(static_cast<long long>(x - dest.left) * source.Width() /
                                            dest.Width());
    int sy = source.top + static_cast<int>(static_cast<long long>(y - dest.top) * source.Height() /
                                           dest.Height());
    if (mirrored) {
        // Mirroring flips both axes within the source rectangle, so with source 0..64, column 0
        // reads column 63.
        sx = source.right - 1 - (sx - source.left);
        sy = source.bottom - 1 - (sy - source.top);
    }
    // Positions outside the picture, as in the source that runs past it, are black and never read.
    if (sx < 0 || sx >= p.width || sy < 0 || sy >= p.height) return DisplayCompositor::kBlack;
    // Indexes by pitch rather than width and forces full alpha.
    return p.pixels[static_cast<size_t>(sy) * p.pitch + sx] | 0xFF000000u;
}

TEST(DisplayCompositor, EveryPixelIsThePictureItMapsToOrBlack) {
    struct Case {
        const char* name;
        Rect source, dest;
        bool mirrored;
    } cases[] = {
        {"one to one, whole frame", {0, 0, 64, 36}, {0, 0, 64, 36}, false},
        {"one to one, boxed", {0, 0, 48, 36}, {8, 0, 56, 36}, false},
        {"one to one, mirrored", {0, 0, 64, 36}, {0, 0, 64, 36}, true},
        {"one to one, source offset", {10, 4, 50, 30}, {2, 3, 42, 29}, false},
        // Rows copied in blocks of eight pixels and a tail of five.
        {"one to one, odd width", {0, 0, 61, 36}, {1, 0, 62, 36}, false},
        {"one to one, narrower than a block", {3, 0, 8, 36}, {0, 0, 5, 36}, false},
        {"downscaled", {0, 0, 64, 36}, {4, 2, 36, 20}, false},
        {"upscaled and mirrored", {0, 0, 32, 18}, {0, 0, 64, 36}, true},
        {"destination past the frame", {0, 0, 64, 36}, {-8, -4, 56, 32}, false},
        {"source past the picture", {40, 20, 104, 56}, {0, 0, 64, 36}, false},
        {"empty source", {5, 5, 5, 9}, {0, 0, 64, 36}, false},
        {"destination outside", {0, 0, 64, 36}, {70, 0, 90, 36}, false},
    };
    Picture picture(64, 36, 70);  // rows padded beyond the width
    for (const Case& c : cases) {
        DisplayFrame out;
        out.Width = 64;
        out.Height = 36;
        // Every pixel must be overwritten, inside the destination or not, so leftover values count
        // as wrong.
        out.Pixels.assign(64 * 36, 0x12345678u);  // stale pixels of an earlier frame
        const SurfaceLock lock = picture.Lock();
        DisplayCompositor::Compose(lock, c.source, c.dest, c.mirrored, out);
        int wrong = 0;
        for (int y = 0; y < out.Height; ++y)
            for (int x = 0; x < out.Width; ++x) {
                // An empty source makes the whole frame black, whatever the destination.
                const uint32_t want = c.source.Empty()
                                          ? DisplayCompositor::kBlack
                                          : Expected(picture, c.source, c.dest, c.mirrored, x, y);
                if (out.Pixels[static_cast<size_t>(y) * out.Width + x] != want) ++wrong;
            }
        // Mismatches are counted rather than asserted pixel by pixel, so a broken case gives one
        // failure naming it.
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

}  // namespace
}  // namespace zr
