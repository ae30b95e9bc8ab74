#pragma once
// The 36-byte recording header. A PC file stores it as the "zrh1" chunk after
// the RIFF chunk; for a card recording the codec builds it from the slot's
// fixed offsets. An older firmware wrote 32-byte headers (no TotalFrames).
#include <cstdint>

#include "container/AviLayout.h"

namespace zr {

#pragma pack(push, 1)
struct ZRAVIHeader {
    char Tag[4];             // "0040" built from a card, "0400" written by a backup
    uint8_t Reserved[11];    // copied unchanged; zero from a card
    uint8_t ResolutionCode;  // see ResolutionCodeFor
    uint8_t SlotIndex;       // card: index in the card's file table
    uint8_t FrameRate;       // frames per second
    uint8_t StartTime[6];    // year - 2000, month 1..12, day, hour, minute, second (local)
    uint16_t SizeMB;         // recording size in MiB
    uint8_t LockFlags;       // kLockedBits set = locked
    uint8_t Damaged;         // 1 = the recording has no frames
    uint16_t GroupKey;       // recordings of equal key belong together
    uint8_t Reserved2[2];    // copied unchanged
    uint32_t TotalFrames;    // number of video frames
};
#pragma pack(pop)
static_assert(sizeof(ZRAVIHeader) == 36);

constexpr uint32_t kZRAVIHeaderSize = 36;
constexpr uint32_t kOldZRAVIHeaderSize = 32;
constexpr char kCardHeaderTag[5] = "0040";
constexpr char kBackupHeaderTag[5] = "0400";
constexpr uint8_t kHeaderLockedBits = 0x02 | 0x08;

// PC form: vendor chunks appended after the RIFF chunk, in any order, unpadded.
namespace vendor {
constexpr uint32_t kHeaderChunk = FourCC("zrh1");       // ZRAVIHeader, 36 bytes
constexpr uint32_t kGpsChunk = FourCC("gps1");          // GPS records
constexpr uint32_t kGSensorHeadChunk = FourCC("gsrh");  // GSensorHead, 7 bytes
constexpr uint32_t kGSensorChunk = FourCC("gsr1");      // G-sensor samples
constexpr uint32_t kIqHeadChunk = FourCC("iqdh");       // IqHead, 12 bytes
constexpr uint32_t kIqChunk = FourCC("iqd1");           // IQ data
}  // namespace vendor

// The header's resolution code for a picture size:
// 1 = 1280x720, 2 = 640x480, 3 = 720x480/720x240, 4 = 720x576/720x288,
// 5 = two channels side by side (1280x480, 1440x240), 6 = 640x360/640x390, 0 = other.
constexpr uint8_t ResolutionCodeFor(uint32_t width, uint32_t height) {
    if (width == 1280 && height == 720) return 1;
    if (width == 1280 && height == 480) return 5;
    if (width == 640 && height == 480) return 2;
    if (width == 640 && (height == 360 || height == 390)) return 6;
    if (width == 720 && (height == 480 || height == 240)) return 3;
    if (width == 720 && (height == 576 || height == 288)) return 4;
    if (width == 1440 && height == 240) return 5;
    return 0;
}

}  // namespace zr
