#pragma once
// Where a recording lies inside a 128 MiB card slot. The recorder writes a
// standard AVI header chain padded so that the fields below sit at fixed
// offsets, and the side blocks at fixed places near the slot's end; the card
// reader takes everything from these offsets without walking chunks.
//
// Header chain (byte offsets in the slot):
//     0  "RIFF" size "AVI "
//    12  "LIST" size "hdrl"
//    24  "avih" 56          -> data 32..87 (avi::MainHeader)
//    88  "LIST" size "strl"
//   100  "strh" 56          -> data 108..163 (avi::StreamHeader, "vids")
//   164  "strf" 40          -> data 172..211 (avi::BitmapInfoHeader)
//   212  "strd" 136         -> data 220..355 (CardStrdVendorData)
//   356  "LIST" size "strl" (audio: "strh" 56, "strf" 16 or 20), then "JUNK" up to 500
//   500  "LIST" H "movi"    (H at 504, "movi" at 508)
//   512  movie data: one chunk per 512-byte aligned run: 8-byte header
//        ("00dc"/"01wb", size), data, zero padding up to the next multiple of
//        512 (none when size + 8 already is one)
//   500 + H  index sector: "00dc", 16, "idx1", index bytes, then the entries
//        (id, flags 0x10, offset from the "movi" fourcc, size). H therefore
//        is 12 + 512 x (sectors of movie data), so that 500 + H is sector
//        aligned; the "idx1" chunk proper starts at 508 + H.
#include <cstdint>

#include "container/AviLayout.h"

namespace zr::cardavi {

// Fixed offsets of the header sector.
constexpr uint32_t kRiffSizeOffset = 4;
constexpr uint32_t kHdrlListOffset = 12;
constexpr uint32_t kAvihChunkOffset = 24;
constexpr uint32_t kMainHeaderOffset = 32;
constexpr uint32_t kTotalFramesOffset = 48;  // avih total frames
constexpr uint32_t kWidthOffset = 64;        // avih width
constexpr uint32_t kHeightOffset = 68;       // avih height
constexpr uint32_t kVideoStrlOffset = 88;
constexpr uint32_t kVideoStrhChunkOffset = 100;
constexpr uint32_t kVideoStreamHeaderOffset = 108;
constexpr uint32_t kFrameRateOffset = 132;    // low byte of the video stream's rate
constexpr uint32_t kVideoLengthOffset = 140;  // video stream length (frames)
constexpr uint32_t kVideoStrfChunkOffset = 164;
constexpr uint32_t kBitmapInfoOffset = 172;
constexpr uint32_t kStrdChunkOffset = 212;
constexpr uint32_t kStrdDataOffset = 220;
constexpr uint32_t kAudioStrlOffset = 356;
constexpr uint32_t kAudioStreamHeaderOffset = 376;  // "strh" data of the audio stream
constexpr uint32_t kAudioLengthOffset = 408;  // audio stream length; 64-bit value repair writes
constexpr uint32_t kMoviListOffset = 500;
constexpr uint32_t kMoviSizeOffset = 504;
constexpr uint32_t kMoviFourccOffset = 508;
constexpr uint32_t kMovieDataOffset = 512;
constexpr uint32_t kChunkAlignment = 512;

// Vendor stream data ("strd", exactly 136 bytes): begins with kStrdMagic; the
// start time, the G-sensor axis bytes and the group key are part of it.
constexpr uint32_t kStrdSize = 136;
constexpr uint32_t kStrdMagic = 0x5A520000;
constexpr uint32_t kStrdStartTime = 90;  // 6 bytes: year - 2000, month, day, h, m, s
constexpr uint32_t kStrdAxisBytes = 97;  // 3 bytes: G-sensor sensitivity X, Y, Z
constexpr uint32_t kStrdGroupKey = 101;  // 1 byte
constexpr uint32_t kStartTimeOffset = kStrdDataOffset + kStrdStartTime;  // 310
constexpr uint32_t kAxisBytesOffset = kStrdDataOffset + kStrdAxisBytes;  // 317
constexpr uint32_t kGroupKeyOffset = kStrdDataOffset + kStrdGroupKey;    // 321
static_assert(kStartTimeOffset == 310 && kAxisBytesOffset == 317 && kGroupKeyOffset == 321);
static_assert(kTotalFramesOffset == kMainHeaderOffset + 16);
static_assert(kWidthOffset == kMainHeaderOffset + 32 && kHeightOffset == kMainHeaderOffset + 36);
static_assert(kFrameRateOffset == kVideoStreamHeaderOffset + 24);
static_assert(kVideoLengthOffset == kVideoStreamHeaderOffset + 32);
static_assert(kAudioLengthOffset == kAudioStreamHeaderOffset + 32);
static_assert(kStrdChunkOffset + 8 + kStrdSize == kAudioStrlOffset);

// Side blocks at fixed slot offsets. Each starts a sector: magic, uint32 data
// length, then the data (GPS, G-sensor) or one more uint32 and the data (IQ,
// whose 12-byte head is the IqHead).
constexpr uint32_t kIqBlockOffset = 0x7FE8000;
constexpr uint32_t kGSensorBlockOffset = 0x7FF0000;
constexpr uint32_t kGpsBlockOffset = 0x7FF8000;
constexpr uint32_t kIqMagic = FourCC("ZRIQ");
constexpr uint32_t kGSensorMagic = FourCC("ZRGS");
constexpr uint32_t kGpsMagic = FourCC("ZRGI");
constexpr uint32_t kBlockHeadSize = 8;     // GPS and G-sensor: magic, length
constexpr uint32_t kIqBlockHeadSize = 12;  // magic, length, one more word
// Room of each block up to the next one (or the slot's end).
constexpr uint32_t kIqBlockRoom = kGSensorBlockOffset - kIqBlockOffset;
constexpr uint32_t kGSensorBlockRoom = kGpsBlockOffset - kGSensorBlockOffset;
constexpr uint32_t kGpsBlockRoom = 0x8000000 - kGpsBlockOffset;

// The index sector of a recording whose movie list has size H.
constexpr uint32_t IndexSectorOffset(uint32_t moviSize) {
    return kMoviListOffset + moviSize;
}
// The "idx1" chunk header (8 bytes into the index sector).
constexpr uint32_t IndexChunkOffset(uint32_t moviSize) {
    return kMoviFourccOffset + moviSize;
}
// Movie-list size H for a movie data area of `sectors` 512-byte sectors.
constexpr uint32_t MoviSizeForSectors(uint32_t sectors) {
    return 12 + sectors * kChunkAlignment;
}
// Bytes a chunk of `size` data bytes takes in the movie data.
constexpr uint32_t AlignedChunkBytes(uint32_t size) {
    return (size + 8 + kChunkAlignment - 1) / kChunkAlignment * kChunkAlignment;
}

}  // namespace zr::cardavi
