#pragma once
// The record posted with message 8031: one frame's GPS state. The receiver
// owns it and frees it with std::free (GpsNotice::Free).
#include <cstdint>
#include <cstdlib>

namespace zr {

constexpr int kMsgGpsRecord = 8031;
constexpr int kMsgGpsClear = 8034;
constexpr int kMsgFrameNumber = 8037;

#pragma pack(push, 1)
struct GpsNotice {
    int32_t FrameNumber;
    uint8_t Valid;  // 1 fix (the values are filled in), 0 no fix
    double Latitude;
    double Longitude;
    double Speed;
    double Direction;

    // A zeroed record from the C heap; null when memory is short.
    static GpsNotice* Create() {
        return static_cast<GpsNotice*>(std::calloc(1, sizeof(GpsNotice)));
    }
    static intptr_t ToValue(GpsNotice* notice) { return reinterpret_cast<intptr_t>(notice); }
    static GpsNotice* FromValue(intptr_t value) { return reinterpret_cast<GpsNotice*>(value); }
    static void Free(intptr_t value) { std::free(FromValue(value)); }
};
#pragma pack(pop)
static_assert(sizeof(GpsNotice) == 37);

}  // namespace zr
