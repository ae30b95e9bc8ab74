#pragma once
// Where a channel's pictures are drawn: a picture surface (BGRA or RGB565
// memory that the scaler writes into and text is drawn onto) and a window on
// a screen into which a rectangle of the picture is presented, stretched and
// optionally turned by 180 degrees. The memory surface serves tests, the
// command line and snapshots; the GUI brings a widget surface.
#include <cstdint>

#include "present/Rect.h"

namespace zr {

struct SurfaceLock {
    uint8_t* bits = nullptr;
    int pitch = 0;  // bytes per row
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 32 = BGRA, 16 = RGB565 little-endian
};

class VideoSurface {
  public:
    virtual ~VideoSurface() = default;

    // The window's client rectangle in screen coordinates, and the screen.
    virtual Rect WindowRect() const = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;

    // (Re)creates the picture surface of at least width x height pixels.
    virtual bool CreatePicture(int width, int height) = 0;
    virtual bool HasPicture() const = 0;
    // A picture lost to a display change; Restore brings it back.
    virtual bool IsLost() const { return false; }
    virtual bool Restore() { return true; }
    virtual void ReleasePicture() = 0;

    // Access to the picture memory; every successful Lock needs an Unlock.
    virtual bool Lock(SurfaceLock& out) = 0;
    virtual void Unlock() = 0;
    virtual void FillPicture(uint32_t bgra) = 0;

    // Fills a screen rectangle (clipped to the window).
    virtual void FillScreen(const Rect& screenRect, uint32_t bgra) = 0;
    // Shows `source` of the picture in `dest` (screen coordinates), mirrored
    // left-right and up-down when asked.
    virtual bool Present(const Rect& source, const Rect& dest, bool mirrored) = 0;
};

}  // namespace zr
