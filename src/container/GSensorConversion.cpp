/*
 * Turns raw G-sensor records into graph values. Each whole 8-byte record is copied out of the byte
 * buffer, its index is kept as the frame, and each axis is scaled by its own sensitivity byte and
 * clamped; a trailing partial record is dropped.
 */
#include "container/GSensorConversion.h"

#include <cmath>
#include <cstring>

namespace zr {

int16_t ConvertGSensorAxis(int16_t value, uint8_t axisByte) {
    const double scaled = std::trunc((axisByte * 0.05 + 1) * value);
    // Example: axis byte 10 and value 300 give trunc(1.5 x 300) = 450, while value 800 gives 1200,
    // which clamps to 1024.
    if (scaled < -1023) return -1024;
    if (scaled >= 1024) return 1024;
    return static_cast<int16_t>(scaled);
}

std::vector<GSensorValue> ConvertGSensorSamples(const uint8_t* data, uint32_t size,
                                                const uint8_t axis[3]) {
    std::vector<GSensorValue> values;
    if (!data) return values;
    const uint32_t count = size / kGSensorSampleSize;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        GSensorSample s;
        std::memcpy(&s, data + i * kGSensorSampleSize, sizeof s);
        values.push_back(
            GSensorValue{static_cast<int16_t>(s.Index), ConvertGSensorAxis(s.X, axis[0]),
                         ConvertGSensorAxis(s.Y, axis[1]), ConvertGSensorAxis(s.Z, axis[2])});
    }
    return values;
}

}  // namespace zr
