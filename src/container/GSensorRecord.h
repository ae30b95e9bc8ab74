#pragma once
// The recorder's G-sensor block: a 7-byte head (data length and the per-axis
// sensitivity bytes) and 8-byte samples; and the converted sample the graph
// draws.
#include <cstdint>

namespace zr {

#pragma pack(push, 1)
struct GSensorHead {
    uint32_t DataLength;  // bytes of samples
    uint8_t Axis[3];      // sensitivity settings of X, Y, Z
};
static_assert(sizeof(GSensorHead) == 7);

struct GSensorSample {
    uint16_t Index;
    int16_t X;
    int16_t Y;
    int16_t Z;
};
static_assert(sizeof(GSensorSample) == 8);
#pragma pack(pop)

// A converted sample: index unchanged, axis values scaled and clamped.
struct GSensorValue {
    int16_t Index;
    int16_t X;
    int16_t Y;
    int16_t Z;
};
static_assert(sizeof(GSensorValue) == 8);

constexpr uint32_t kGSensorHeadSize = 7;
constexpr uint32_t kGSensorSampleSize = 8;

// IQ block head: the "iqdh" chunk, or the first 12 bytes of the card's IQ
// sector ("ZRIQ", data length, one more word). The IQ data are opaque.
#pragma pack(push, 1)
struct IqHead {
    uint8_t Bytes[12];
};
#pragma pack(pop)
static_assert(sizeof(IqHead) == 12);
constexpr uint32_t kIqHeadSize = 12;

}  // namespace zr
