#pragma once
// The rectangle arithmetic of video presentation: resolution codes, fitting
// a window to the picture's aspect ratio, boxing the blit destination and
// choosing the blit source. Pure functions, so that every rule can be tested
// without a display.
#include "present/Rect.h"

namespace zr {

class CDisplayGeometry {
  public:
    // Picture sizes the recorder produces; 0 for anything else.
    static int ResolutionCode(int width, int height);
    // Two channels side by side in one picture (1280 x 480, 1440 x 240/288).
    static bool IsSideBySide(int width, int height);
    // Half-height standard-definition pictures that carry a burnt-in stamp.
    static bool IsHalfHeight(int width, int height);

    // A window counts as full screen when it is exactly 4 pixels smaller than
    // the screen in both directions.
    static bool IsFullScreen(const Rect& window, int screenWidth, int screenHeight);

    // Shrinks `rect` to the source's aspect ratio (4:3, 16:9, 3:2 or 5:4 by
    // source size, integer arithmetic); other sources leave it unchanged.
    static Rect FitToSource(const Rect& rect, int srcWidth, int srcHeight);

    // Size the decoded picture is scaled to for the fitted rectangle.
    static void DestinationSize(const Rect& fitted, int srcWidth, int srcHeight, bool fullScreen,
                                bool stretch, int screenWidth, int screenHeight, int& outWidth,
                                int& outHeight);

    // Boxes the blit destination (a window's client rectangle) by resolution
    // code and channel selection, outside full screen.
    static Rect BoxWindowed(const Rect& window, int code, int channelSelect);
    // Boxes the destination on the whole screen in full screen without stretch.
    static Rect BoxFullScreen(int screenWidth, int screenHeight, int code, int channelSelect);

    // Full screen keeping the aspect: the largest centred box of the
    // picture's shape as it is seen (half-height pictures at twice their
    // height, one picture of a two-channel recording when a channel is
    // chosen).
    static Rect FullScreenBox(int screenWidth, int screenHeight, int srcWidth, int srcHeight,
                              int channelSelect);

    // Source rectangle of the video surface for a blit to `dest`, from the
    // renderer's fitted rectangle `given`.
    static Rect SourceRect(const Rect& given, const Rect& dest, int code, int channelSelect);

    // Centred boxes: a column of `width` or `rows` rows inside `rect`.
    static Rect CentreColumn(const Rect& rect, int width);
    static Rect CentreRows(const Rect& rect, int rows);
    // The largest centred box of aspect aw:ah (side margins when the rectangle
    // is wider, else top and bottom margins).
    static Rect BoxToAspect(const Rect& rect, int aw, int ah);
};

}  // namespace zr
