#include "present/DisplayCompositor.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zr {

namespace {

void FillBlack(uint32_t* from, uint32_t* to) {
    std::fill(from, to, DisplayCompositor::kBlack);
}

// Copies n pixels made opaque, eight at a time: at -O2 the compiler leaves a
// plain loop scalar (it can't rule out that the rows overlap), and this copy
// is the one every shown pixel of every frame goes through.
void CopyOpaque(const uint32_t* from, uint32_t* to, int n) {
    using Eight = uint32_t __attribute__((vector_size(32)));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        Eight v;
        std::memcpy(&v, from + x, sizeof v);
        v |= 0xFF000000u;
        std::memcpy(to + x, &v, sizeof v);
    }
    for (; x < n; ++x) to[x] = from[x] | 0xFF000000u;
}

// One display row from a picture row: the usual one-to-one copy in one go,
// any other mapping through the column table.
void ComposeRow(const uint32_t* src, const std::vector<int>& column, bool direct, int directLeft,
                uint32_t* row, int x0, int x1) {
    if (direct) {
        CopyOpaque(src + directLeft, row + x0, x1 - x0);
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const int sx = column[static_cast<size_t>(x - x0)];
        row[x] = sx >= 0 ? src[sx] | 0xFF000000u : DisplayCompositor::kBlack;
    }
}

}  // namespace

bool DisplayCompositor::Compose(const SurfaceLock& picture, const Rect& source, const Rect& dest,
                                bool mirrored, DisplayFrame& out) {
    uint32_t* pixels = out.Pixels.data();
    uint32_t* end = pixels + out.Pixels.size();
    if (!picture.bits || picture.bitsPerPixel != 32 || source.Empty() || dest.Empty()) {
        FillBlack(pixels, end);
        return false;
    }
    const int x0 = std::max(dest.left, 0);
    const int x1 = std::min(dest.right, out.Width);
    const int y0 = std::max(dest.top, 0);
    const int y1 = std::min(dest.bottom, out.Height);
    if (x0 >= x1 || y0 >= y1) {
        FillBlack(pixels, end);
        return false;
    }

    // Source column of every destination column, worked out once per frame.
    std::vector<int> column(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        int sx = source.left + static_cast<int>(static_cast<long long>(x - dest.left) *
                                                source.Width() / dest.Width());
        if (mirrored) sx = source.right - 1 - (sx - source.left);
        column[static_cast<size_t>(x - x0)] = sx < 0 || sx >= picture.width ? -1 : sx;
    }
    // Same size, not mirrored and wholly inside the picture: column x - x0
    // reads picture column column[0] + (x - x0).
    const bool direct = !mirrored && source.Width() == dest.Width() && column.front() >= 0 &&
                        column.back() == column.front() + (x1 - x0 - 1);

    // Black above, below and beside the picture; every other pixel is written once.
    FillBlack(pixels, pixels + static_cast<size_t>(y0) * out.Width);
    FillBlack(pixels + static_cast<size_t>(y1) * out.Width, end);
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * out.Width;
        FillBlack(row, row + x0);
        FillBlack(row + x1, row + out.Width);
        int sy = source.top + static_cast<int>(static_cast<long long>(y - dest.top) *
                                               source.Height() / dest.Height());
        if (mirrored) sy = source.bottom - 1 - (sy - source.top);
        if (sy < 0 || sy >= picture.height) {
            FillBlack(row + x0, row + x1);
            continue;
        }
        const auto* src = reinterpret_cast<const uint32_t*>(
            picture.bits + static_cast<ptrdiff_t>(sy) * picture.pitch);
        ComposeRow(src, column, direct, column.front(), row, x0, x1);
    }
    return true;
}

void DisplayCompositor::FillAround(const Rect& dest, DisplayFrame& out) {
    uint32_t* pixels = out.Pixels.data();
    const auto at = [&](int y) { return pixels + static_cast<size_t>(y) * out.Width; };
    FillBlack(pixels, at(dest.top));
    for (int y = dest.top; y < dest.bottom; ++y) {
        FillBlack(at(y), at(y) + dest.left);
        FillBlack(at(y) + dest.right, at(y + 1));
    }
    FillBlack(at(dest.bottom), pixels + out.Pixels.size());
}

}  // namespace zr
