#include "present/DisplayCompositor.h"

#include <algorithm>
#include <vector>

namespace zr {

bool DisplayCompositor::Compose(const SurfaceLock& picture, const Rect& source, const Rect& dest,
                                bool mirrored, DisplayFrame& out) {
    std::fill(out.Pixels.begin(), out.Pixels.end(), kBlack);
    if (!picture.bits || picture.bitsPerPixel != 32 || source.Empty() || dest.Empty()) return false;
    const int x0 = std::max(dest.left, 0);
    const int x1 = std::min(dest.right, out.Width);
    const int y0 = std::max(dest.top, 0);
    const int y1 = std::min(dest.bottom, out.Height);
    if (x0 >= x1 || y0 >= y1) return false;

    // Source column of every destination column, worked out once per frame.
    std::vector<int> column(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        int sx = source.left + static_cast<int>(static_cast<long long>(x - dest.left) *
                                                source.Width() / dest.Width());
        if (mirrored) sx = source.right - 1 - (sx - source.left);
        column[static_cast<size_t>(x - x0)] = sx < 0 || sx >= picture.width ? -1 : sx;
    }
    for (int y = y0; y < y1; ++y) {
        int sy = source.top + static_cast<int>(static_cast<long long>(y - dest.top) *
                                               source.Height() / dest.Height());
        if (mirrored) sy = source.bottom - 1 - (sy - source.top);
        if (sy < 0 || sy >= picture.height) continue;
        const auto* src = reinterpret_cast<const uint32_t*>(
            picture.bits + static_cast<ptrdiff_t>(sy) * picture.pitch);
        uint32_t* row = out.Pixels.data() + static_cast<size_t>(y) * out.Width;
        for (int x = x0; x < x1; ++x) {
            const int sx = column[static_cast<size_t>(x - x0)];
            if (sx >= 0) row[x] = src[sx] | 0xFF000000u;
        }
    }
    return true;
}

}  // namespace zr
