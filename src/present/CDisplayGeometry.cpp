/*
 * Turns picture sizes and window rectangles into the rectangles a renderer scales and blits to and
 * from, using integer arithmetic only, so every result carries the truncation of integer division.
 * ResolutionCode maps a recorder picture size to a small code. BoxWindowed, BoxFullScreen and
 * SourceRect switch on that code, while FitToSource, DestinationSize and FullScreenBox test the
 * size directly. Every boxing path ends in CentreColumn or CentreRows, directly or through
 * BoxToAspect or BoxNative, and these trim equal amounts off opposite edges. No state is kept
 * between calls.
 */
#include "present/CDisplayGeometry.h"

#include <algorithm>
#include <numeric>

namespace zr {
namespace {

// One row of the table that ResolutionCode searches: a picture size and its code.
struct SizeCode {
    int width;
    int height;
    int code;
};

// Each size appears once, so the linear search finds at most one code; the boxing functions switch
// on these same numbers.
constexpr SizeCode kCodes[] = {{640, 480, 1}, {1280, 720, 2}, {1280, 480, 3},  {720, 480, 4},
                               {720, 576, 5}, {640, 390, 6},  {640, 360, 7},   {1440, 240, 8},
                               {720, 240, 9}, {720, 288, 10}, {1920, 1080, 11}};

// Takes `excess` (the rectangle's width beyond the aspect) off both sides, or
// else the height beyond it off top and bottom.
Rect FitSidesOrRows(Rect r, int widthForHeight, int heightForWidth) {
    // Example for a 16:9 source in a 1000 x 480 rectangle: widthForHeight is 480 / 9 * 16 = 848,
    // excess is 152, and 76 comes off each side, leaving 848.
    const int excess = r.Width() - widthForHeight;
    // An excess of 1 would halve to a zero cut, so side trimming needs at least 2; otherwise the
    // rectangle is checked for surplus height.
    if (excess >= 2) {
        r.left += excess / 2;
        r.right -= excess / 2;
        return r;
    }
    // Example for 16:9 in 800 x 600: heightForWidth is 800 / 16 * 9 = 450, so 75 rows come off the
    // top and the bottom, leaving 450.
    const int rows = (r.Height() - heightForWidth) / 2;
    if (rows >= 1) {
        r.top += rows;
        r.bottom -= rows;
    }
    return r;
}

// Exact match of a size against one fixed size.
bool Is(int w, int h, int sw, int sh) {
    return w == sw && h == sh;
}

// Window boxing of a picture with a native size: boxed to its aspect while
// the window is not larger, else a native-width column and native rows.
Rect BoxNative(const Rect& window, int aw, int ah, int nativeW, int nativeH, int column, int rows,
               bool rowsWhenAbove) {
    const int w = window.Width();
    const int h = window.Height();
    const bool wider = w > nativeW;
    const bool taller = rowsWhenAbove ? h > nativeH : h >= nativeH + 1;
    // A window no larger than the native size in either direction is only boxed to the aspect.
    if (!wider && !taller) return CDisplayGeometry::BoxToAspect(window, aw, ah);
    Rect r = window;
    if (wider) {
        // A window wider than native but shorter is boxed to the aspect; otherwise a centred
        // column is kept. Example for code 1 in 800 x 600: a 630 column cuts 85 per side, then the
        // 480-row step cuts 60 rows top and bottom.
        r = h < nativeH ? CDisplayGeometry::BoxToAspect(r, aw, ah)
                        : CDisplayGeometry::CentreColumn(r, column);
    }
    if (taller) r = CDisplayGeometry::CentreRows(r, rows);
    return r;
}

}  // namespace

int CDisplayGeometry::ResolutionCode(int width, int height) {
    // Any size missing from the table gives 0, which BoxWindowed and BoxFullScreen pass through
    // untouched.
    for (const auto& c : kCodes)
        if (c.width == width && c.height == height) return c.code;
    return 0;
}

bool CDisplayGeometry::IsSideBySide(int width, int height) {
    return Is(width, height, 1280, 480) || (width == 1440 && (height == 240 || height == 288));
}

bool CDisplayGeometry::IsHalfHeight(int width, int height) {
    return (width == 720 || width == 1440) && (height == 240 || height == 288);
}

bool CDisplayGeometry::IsFullScreen(const Rect& window, int screenWidth, int screenHeight) {
    // Example: a 1276 x 716 window on a 1280 x 720 screen counts as full screen, but 1280 x 720
    // does not.
    return window.Width() + 4 == screenWidth && window.Height() + 4 == screenHeight;
}

Rect CDisplayGeometry::FitToSource(const Rect& rect, int srcWidth, int srcHeight) {
    Rect r = rect;
    const int w = r.Width();
    const int h = r.Height();
    if (Is(srcWidth, srcHeight, 640, 480)) {
        // Only the sides are trimmed for 640 x 480. Example for 1000 x 600: 600 / 3 * 4 = 800, so
        // the margin is 100 on each side.
        const int margin = (w - h / 3 * 4) / 2;
        r.left += margin;
        r.right -= margin;
        return r;
    }
    if (Is(srcWidth, srcHeight, 1280, 720) || Is(srcWidth, srcHeight, 1920, 1080))
        return FitSidesOrRows(r, h / 9 * 16, w / 16 * 9);
    if (Is(srcWidth, srcHeight, 720, 480) || Is(srcWidth, srcHeight, 720, 240))
        return FitSidesOrRows(r, h / 2 * 3, w / 3 * 2);
    if (Is(srcWidth, srcHeight, 720, 576) || Is(srcWidth, srcHeight, 720, 288))
        return FitSidesOrRows(r, h / 4 * 5, w / 5 * 4);
    return r;
}

void CDisplayGeometry::DestinationSize(const Rect& fitted, int srcWidth, int srcHeight,
                                       bool fullScreen, bool stretch, int screenWidth,
                                       int screenHeight, int& outWidth, int& outHeight) {
    // Both sizes start capped at the source size, so a window larger than the picture does not
    // scale it up.
    outWidth = std::min(fitted.Width(), srcWidth);
    outHeight = std::min(fitted.Height(), srcHeight);
    if (!fullScreen) return;
    // In full screen, a 720-wide half-height picture takes its own stored size, replacing the
    // capped values.
    if (srcWidth == 720 && (srcHeight == 240 || srcHeight == 288)) {
        outWidth = 720;
        outHeight = srcHeight;
    }
    // When the screen holds the whole source, the size stays as set. Otherwise stretch fills the
    // screen, and 16:9 takes the screen width less 4. Example for a 1024-wide screen: 1020 x (1024
    // / 16 * 9 - 4) = 1020 x 572.
    if (screenWidth >= srcWidth && screenHeight >= srcHeight) return;
    if (stretch) {
        outWidth = screenWidth;
        outHeight = screenHeight;
    } else if (Is(srcWidth, srcHeight, 1280, 720) || Is(srcWidth, srcHeight, 1920, 1080)) {
        outWidth = screenWidth - 4;
        outHeight = screenWidth / 16 * 9 - 4;
    } else if (Is(srcWidth, srcHeight, 1280, 480)) {
        outWidth = screenWidth - 4;
        outHeight = static_cast<int>(0.8 * 480) - 4;
    }
}

Rect CDisplayGeometry::CentreColumn(const Rect& rect, int width) {
    Rect r = rect;
    // Both halves are truncated separately. Example: an 800-wide rectangle with a 630 column cuts
    // 85 per side and gives 630, while an 801-wide one also cuts 85 and gives 631.
    const int cut = rect.Width() / 2 - width / 2;
    r.left += cut;
    r.right -= cut;
    return r;
}

Rect CDisplayGeometry::CentreRows(const Rect& rect, int rows) {
    Rect r = rect;
    const int cut = rect.Height() / 2 - rows / 2;
    r.top += cut;
    r.bottom -= cut;
    return r;
}

Rect CDisplayGeometry::BoxToAspect(const Rect& rect, int aw, int ah) {
    const int w = rect.Width();
    const int h = rect.Height();
    // The cross products are compared in 64 bits so large sizes do not overflow, and a tie takes
    // the rows branch. Example for 1920 x 1080 at 4:3: 5760 > 4320, so the column is 1080 / 3 * 4
    // = 1440.
    if (static_cast<long long>(w) * ah > static_cast<long long>(h) * aw)
        return CentreColumn(rect, h / ah * aw);
    return CentreRows(rect, w / aw * ah);
}

Rect CDisplayGeometry::BoxWindowed(const Rect& window, int code, int channelSelect) {
    Rect r = window;
    switch (code) {
        case 1:
            r = BoxNative(window, 4, 3, 640, 480, 630, 480, false);
            break;
        case 2:
        case 11:
            r = BoxToAspect(window, 16, 9);
            break;
        case 4:
        case 9:
            // A small window for codes 4 and 9 is boxed to 3:2, then both edges move 5 pixels
            // right, which keeps the width.
            if (window.Width() <= 720 && window.Height() <= 480) {
                r = BoxToAspect(window, 3, 2);
                r.left += 5;
                r.right += 5;
            } else {
                r = BoxNative(window, 3, 2, 720, 480, 720, 480, false);
            }
            break;
        case 5:
        case 10:
            if (window.Width() <= 720 && window.Height() <= 576) {
                r = BoxToAspect(window, 5, 4);
            } else {
                r = window;
                // Large 5:4 windows: an over-wide window is boxed to the aspect when it is shorter
                // than 576, else cut to a 630 column; an over-tall one is then cut to 480 rows.
                if (window.Width() > 720)
                    r = window.Height() < 576 ? BoxToAspect(r, 5, 4) : CentreColumn(r, 630);
                if (window.Height() > 576) r = CentreRows(r, 480);
            }
            break;
        case 6:
            r = BoxNative(window, 16, 9, 640, 390, 640, 390, false);
            break;
        case 7:
            r = BoxNative(window, 16, 9, 640, 360, 640, 360, false);
            break;
        default:
            break;
    }
    // Choosing channel 1 or 2 re-boxes the result to 4:3. When that narrows it, the column is
    // widened by 3 pixels on each side.
    if (channelSelect == 1 || channelSelect == 2) {
        const Rect before = r;
        r = BoxToAspect(before, 4, 3);
        if (r.Width() < before.Width()) {
            r.left -= 3;
            r.right += 3;
        }
    }
    return r;
}

Rect CDisplayGeometry::BoxFullScreen(int screenWidth, int screenHeight, int code,
                                     int channelSelect) {
    const Rect screen{0, 0, screenWidth, screenHeight};
    switch (code) {
        case 1:
            return BoxToAspect(screen, 4, 3);
        case 2:
        case 7:
        case 11:
            return BoxToAspect(screen, 16, 9);
        case 3:
        case 8:
            // Codes 3 and 8 hold two pictures side by side: one chosen channel is boxed to 4:3,
            // and both together to 8:3.
            return channelSelect == 1 || channelSelect == 2 ? BoxToAspect(screen, 4, 3)
                                                            : BoxToAspect(screen, 8, 3);
        default:
            return screen;
    }
}

Rect CDisplayGeometry::FullScreenBox(int screenWidth, int screenHeight, int srcWidth, int srcHeight,
                                     int channelSelect) {
    const Rect screen{0, 0, screenWidth, screenHeight};
    int w = srcWidth;
    // Example: 1440 x 240 with channel 1 is seen as 720 x 480. The gcd of 240 reduces that to 3:2,
    // and on a 1920 x 1080 screen this gives a 1620-wide column.
    int h = IsHalfHeight(srcWidth, srcHeight) ? 2 * srcHeight : srcHeight;
    if (IsSideBySide(srcWidth, srcHeight) && (channelSelect == 1 || channelSelect == 2)) w /= 2;
    // The guard keeps a zero size out of std::gcd and out of the divisions in BoxToAspect.
    if (w <= 0 || h <= 0) return screen;
    const int step = std::gcd(w, h);
    return BoxToAspect(screen, w / step, h / step);
}

Rect CDisplayGeometry::SourceRect(const Rect& given, const Rect& dest, int code,
                                  int channelSelect) {
    const int w = given.Width();
    int rows = given.Height();
    // Code 8 is read as 240 rows, whatever the given height.
    if (code == 8) rows = 240;
    // Beyond 1280 x 720 the whole given rectangle is the source; below it the destination size is
    // used instead.
    const bool large = dest.Height() > 720 || dest.Width() > 1280;
    // Channel 1 takes the left half, one column narrower unless the destination is large, and
    // channel 2 takes the right half.
    if (channelSelect == 1) return Rect{0, 0, large ? w / 2 : w / 2 - 1, rows};
    if (channelSelect == 2) return Rect{w / 2, 0, w, rows};
    if (large) return Rect{0, 0, w, given.Height()};
    int destRows = dest.Height();
    // Half-height codes read their stored row count rather than the destination height.
    if (code == 8 || code == 9) destRows = 240;
    if (code == 10) destRows = 288;
    return Rect{0, 0, dest.Width(), destRows};
}

}  // namespace zr
