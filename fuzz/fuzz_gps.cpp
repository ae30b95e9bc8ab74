// GPS block conversion and the per-frame and seek lookups over its points.
#include <cstddef>
#include <cstdint>

#include "container/GpsConversion.h"
#include "container/GpsFrameLookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto points = zr::ConvertGpsBlock(data, static_cast<uint32_t>(size));
    zr::GpsFrameLookup lookup;
    lookup.Reset(std::move(points));
    zr::GpsFrameState state;
    // Reads at most 32 byte pairs, each a little-endian signed 16-bit frame, so 0xFF 0xFF is -1.
    // An odd first byte calls AfterSeek on the running state; an even one replaces the state with
    // ForFrame.
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
        const int32_t frame = static_cast<int16_t>(data[i] | data[i + 1] << 8);
        if (data[i] & 1)
            lookup.AfterSeek(frame, state);
        else
            state = lookup.ForFrame(frame);
    }
    return 0;
}
