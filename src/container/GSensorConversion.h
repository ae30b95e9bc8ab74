#pragma once
// Scales the recorder's G-sensor samples by their axis sensitivity for the
// graph: v' = trunc((s x 0.05 + 1) x v), clamped to -1024..1024.
#include <cstdint>
#include <vector>

#include "container/GSensorRecord.h"

namespace zr {

int16_t ConvertGSensorAxis(int16_t value, uint8_t axisByte);
// One converted sample per whole 8-byte sample of the data.
std::vector<GSensorValue> ConvertGSensorSamples(const uint8_t* data, uint32_t size,
                                                const uint8_t axis[3]);

}  // namespace zr
