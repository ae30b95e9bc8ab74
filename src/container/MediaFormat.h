#pragma once
// Picture and sound formats as the reader reports them, with the display
// names and bit depths of their ids.
#include <cstdint>

namespace zr {

struct VideoFormat {
    int32_t FormatId = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BytesPerLine = 0;  // 0 for compressed formats
};

struct AudioFormat {
    int32_t FormatId = 0;
    int32_t Rate = 0;  // samples per second
};

// Video format ids (the reader produces none, 15 and 24 bit RGB, MJPEG, H.264).
enum VideoFormatId : int32_t {
    kVideoNone = 0,
    kVideoRgb15 = 3,
    kVideoBgr24 = 7,
    kVideoMjpeg = 16,
    kVideoJpeg = 17,
    kVideoH264 = 19,
    kVideoFormatCount = 20,
};

// Audio format ids (the reader produces 0 to 4).
enum AudioFormatId : int32_t {
    kAudioNone = 0,
    kAudio8Mono = 1,
    kAudio8Stereo = 2,
    kAudio16Mono = 3,
    kAudio16Stereo = 4,
    kAudioFormatCount = 8,
};

// Display name of a video format id ("" for H.264 and unknown ids).
const char* VideoFormatName(int32_t id);
// Bits per pixel of a video format id (0 for compressed and unknown ids).
int32_t VideoFormatBits(int32_t id);
const char* AudioFormatName(int32_t id);
int32_t AudioFormatChannels(int32_t id);
int32_t AudioFormatBits(int32_t id);

}  // namespace zr
