// G-sensor conversion: three axis bytes, then the samples.
#include <cstddef>
#include <cstdint>

#include "container/GSensorConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const auto values = zr::ConvertGSensorSamples(data + 3, static_cast<uint32_t>(size - 3), data);
    for (const auto& v : values) {
        if (v.X < -1024 || v.X > 1024 || v.Y < -1024 || v.Y > 1024 || v.Z < -1024 || v.Z > 1024)
            __builtin_trap();
    }
    return 0;
}
