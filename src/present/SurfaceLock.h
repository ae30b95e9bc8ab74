#pragma once
// Access to a picture's memory while it is held: where the scaler writes and
// text and snapshots read.
#include <cstdint>

namespace zr {

struct SurfaceLock {
    uint8_t* bits = nullptr;
    int pitch = 0;  // bytes per row
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 32 = BGRA, 16 = RGB565 little-endian
};

}  // namespace zr
