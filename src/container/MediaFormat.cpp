/*
 * Maps video and audio format ids to display names, bit depths and channel counts through two
 * constant tables indexed by id. Each accessor first checks that the id lies inside its table and
 * returns "" or 0 otherwise, so callers may pass any id.
 */
#include "container/MediaFormat.h"

#include <array>

namespace zr {
namespace {

struct VideoFormatInfo {
    const char* name;
    int32_t bits;
};

// The row position is the id: row 3 is kVideoRgb15, 7 is kVideoBgr24, 16 is kVideoMjpeg and 19 is
// kVideoH264. The array size comes from kVideoFormatCount, so a new id needs a row at the same
// position.
constexpr std::array<VideoFormatInfo, kVideoFormatCount> kVideoFormats{{
    {"none", 0},
    {"8 bit PseudoColor (dithering)", 8},
    {"8 bit StaticGray", 8},
    {"15 bit TrueColor (LE)", 16},
    {"16 bit TrueColor (LE)", 16},
    {"15 bit TrueColor (BE)", 16},
    {"16 bit TrueColor (BE)", 16},
    {"24 bit TrueColor (LE: bgr)", 24},
    {"32 bit TrueColor (LE: bgr-)", 32},
    {"24 bit TrueColor (BE: rgb)", 24},
    {"32 bit TrueColor (BE: -rgb)", 32},
    {"16 bit TrueColor (lut)", 16},
    {"32 bit TrueColor (lut)", 32},
    {"16 bit YUV 4:2:2 (packed, YUYV)", 16},
    {"16 bit YUV 4:2:2 (planar)", 16},
    {"12 bit YUV 4:2:0 (planar)", 12},
    {"MJPEG (AVI)", 0},
    {"JPEG (JFIF)", 0},
    {"16 bit YUV 4:2:2 (packed, UYVY)", 16},
    {"", 0},  // H.264 has no name text
}};

struct AudioFormatInfo {
    const char* name;
    int32_t channels;
    int32_t bits;
};

// Rows without a fixed sample layout, "none" and mp3, report 0 channels and 0 bits.
constexpr std::array<AudioFormatInfo, kAudioFormatCount> kAudioFormats{{
    {"none", 0, 0},
    {"8bit mono", 1, 8},
    {"8bit stereo", 2, 8},
    {"16bit mono (LE)", 1, 16},
    {"16bit stereo (LE)", 2, 16},
    {"16bit mono (BE)", 1, 16},
    {"16bit stereo (BE)", 2, 16},
    {"mp3 compressed audio", 0, 0},
}};

// Negative ids are rejected before they can index the table.
bool ValidVideo(int32_t id) {
    return id >= 0 && id < kVideoFormatCount;
}
bool ValidAudio(int32_t id) {
    return id >= 0 && id < kAudioFormatCount;
}

}  // namespace

const char* VideoFormatName(int32_t id) {
    return ValidVideo(id) ? kVideoFormats[id].name : "";
}
int32_t VideoFormatBits(int32_t id) {
    return ValidVideo(id) ? kVideoFormats[id].bits : 0;
}
const char* AudioFormatName(int32_t id) {
    return ValidAudio(id) ? kAudioFormats[id].name : "";
}
int32_t AudioFormatChannels(int32_t id) {
    return ValidAudio(id) ? kAudioFormats[id].channels : 0;
}
int32_t AudioFormatBits(int32_t id) {
    return ValidAudio(id) ? kAudioFormats[id].bits : 0;
}

}  // namespace zr
