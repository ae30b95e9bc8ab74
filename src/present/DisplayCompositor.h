#pragma once
// The last step of presentation: a display frame is black except where a
// rectangle of the picture is shown, stretched (nearest neighbour) into the
// destination rectangle and optionally turned by 180 degrees. Rectangles are
// in the display's own pixels; whatever lies outside the frame is cut off.
#include "present/DisplayFrameBuffer.h"
#include "present/Rect.h"
#include "present/SurfaceLock.h"

namespace zr {

class DisplayCompositor {
  public:
    static constexpr uint32_t kBlack = 0xFF000000u;

    // `out` is already sized; false when nothing of the picture was shown.
    static bool Compose(const SurfaceLock& picture, const Rect& source, const Rect& dest,
                        bool mirrored, DisplayFrame& out);
    // Black everywhere in `out` outside `dest` (which lies inside it).
    static void FillAround(const Rect& dest, DisplayFrame& out);
};

}  // namespace zr
