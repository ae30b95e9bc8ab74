#pragma once
// The messages the engine threads and jobs send to the user interface, and
// which of them carry a heap payload that the receiver frees with std::free.
#include <cstdint>

namespace zr::msg {

constexpr int kPlayIdle = 8024;       // playback reached the end
constexpr int kJobDone = 8025;
constexpr int kJobProgress = 8026;
constexpr int kPlayNext = 8027;       // value: playlist index now playing
constexpr int kGpsInfo = 8031;        // value: GPS record (owned)
constexpr int kError = 8032;
constexpr int kRepairDone = 8033;
constexpr int kGpsClear = 8034;
constexpr int kGSensorData = 8035;    // value: converted G-sensor samples (owned copy)
constexpr int kGSensorInfo = 8036;    // value: GSensorInfo (owned copy)
constexpr int kFramePos = 8037;       // value: frame number
constexpr int kTrackLength = 8038;    // value: total frames
constexpr int kTrackApply = 8039;
constexpr int kGSensorClose = 8040;
constexpr int kMapClose = 8041;
constexpr int kDockToggle = 8042;
constexpr int kSourceReset = 8043;
constexpr int kMapRefresh = 8044;
constexpr int kUserData = 8045;       // value: user-data record (owned copy)

// Pointers posted with these messages belong to the receiver. The engine
// posts copies, never its own buffers: they may change or go away before the
// user interface gets to the message.
constexpr bool OwnsPayload(int message) {
    return message == kGpsInfo || message == kGSensorData || message == kGSensorInfo ||
           message == kUserData;
}

#pragma pack(push, 1)
// Payload of 8036: byte count of the converted samples and the axis bytes.
struct GSensorInfo {
    uint32_t ByteCount;
    uint8_t Axis[3];
};
#pragma pack(pop)

}  // namespace zr::msg
