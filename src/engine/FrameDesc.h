#pragma once
// The frame descriptor handed from the playback engine and the job runner to
// presentation, and stored in the channel queues.
#include <cstdint>

namespace zr {

// Frame types.
constexpr int32_t ft_mjpeg = 8;
constexpr int32_t ft_h264 = 28;
constexpr int32_t ft_job_video = 16;
constexpr int32_t ft_job_video2 = 32;
constexpr int32_t ft_imaadpcm = 48;

#pragma pack(push, 1)
struct _frame_t {
    uint8_t* Data;
    int32_t fsize;
    int32_t ftype;
    int32_t Reserved0;
    int32_t SpeedIndex;  // display speed index of the owning controller
    int64_t Time;        // video: seconds since 1970; audio: Pts in nanoseconds
    uint8_t Reserved1[5];
    int32_t GpsState;  // 0 unchanged, 1 fix, 2 no fix, 3 clear
    int32_t FrameNumber;
    double Latitude;
    double Longitude;
    double Speed;
    double Direction;
    uint8_t Reserved2[2];
    int32_t PrivateSize;  // codec-private data: length and address; 0 from playback
    int32_t PrivateData;
    uint8_t Reserved3;
};
#pragma pack(pop)

// A descriptor with every field zero.
inline _frame_t EmptyFrame() {
    _frame_t f;
    __builtin_memset(&f, 0, sizeof f);
    return f;
}

}  // namespace zr
