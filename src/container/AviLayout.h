#pragma once
// The standard AVI (RIFF) records that recordings use, as they lie on disk.
// Everything is little-endian and packed; the structs are read and written
// byte for byte on little-endian hosts.
#include <bit>
#include <cstdint>

namespace zr {

static_assert(std::endian::native == std::endian::little,
              "the on-disk records are read in place: little-endian hosts only");

// A four-character code as the uint32 it reads as from disk.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

namespace avi {

// Chunk and list ids.
constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kFormAvi = FourCC("AVI ");
constexpr uint32_t kFormAvix = FourCC("AVIX");
constexpr uint32_t kFormWave = FourCC("WAVE");
constexpr uint32_t kHdrl = FourCC("hdrl");
constexpr uint32_t kStrl = FourCC("strl");
constexpr uint32_t kOdml = FourCC("odml");
constexpr uint32_t kMovi = FourCC("movi");
constexpr uint32_t kAvih = FourCC("avih");
constexpr uint32_t kStrh = FourCC("strh");
constexpr uint32_t kStrf = FourCC("strf");
constexpr uint32_t kStrd = FourCC("strd");
constexpr uint32_t kDmlh = FourCC("dmlh");
constexpr uint32_t kIdx1 = FourCC("idx1");
constexpr uint32_t kIndx = FourCC("indx");  // OpenDML super index of a stream
constexpr uint32_t kJunk = FourCC("JUNK");
constexpr uint32_t kFmt = FourCC("fmt ");
constexpr uint32_t kData = FourCC("data");
constexpr uint32_t kVids = FourCC("vids");
constexpr uint32_t kAuds = FourCC("auds");
constexpr uint32_t kMjpg = FourCC("MJPG");
constexpr uint32_t kH264 = FourCC("H264");

// Stream chunks: stream 0 is video, stream 1 audio.
constexpr uint32_t kVideoCompressed = FourCC("00dc");
constexpr uint32_t kVideoUncompressed = FourCC("00db");
constexpr uint32_t kAudio = FourCC("01wb");

// Optional user data directly after an audio chunk's data (no padding):
// "USR1", uint16 length (1..kMaxUserDataLength), that many bytes.
constexpr uint32_t kUserDataTag = FourCC("USR1");
constexpr uint32_t kUserDataHeadSize = 6;
constexpr uint32_t kMaxUserDataLength = 498;

// Index entry flag of a key frame.
constexpr uint32_t kIndexKeyFrame = 0x10;

#pragma pack(push, 1)

struct ChunkHeader {
    uint32_t id;
    uint32_t size;
};
static_assert(sizeof(ChunkHeader) == 8);

// "avih"
struct MainHeader {
    uint32_t microSecPerFrame;
    uint32_t maxBytesPerSec;
    uint32_t paddingGranularity;
    uint32_t flags;
    uint32_t totalFrames;
    uint32_t initialFrames;
    uint32_t streams;
    uint32_t suggestedBufferSize;
    uint32_t width;
    uint32_t height;
    uint32_t reserved[4];
};
static_assert(sizeof(MainHeader) == 56);

// "strh" without its frame rectangle: what our writer writes and what the
// reader keeps of any stream header.
struct StreamHeaderCore {
    uint32_t type;  // kVids or kAuds
    uint32_t handler;
    uint32_t flags;
    uint16_t priority;
    uint16_t language;
    uint32_t initialFrames;
    uint32_t scale;
    uint32_t rate;
    uint32_t start;
    uint32_t length;
    uint32_t suggestedBufferSize;
    uint32_t quality;
    uint32_t sampleSize;
};
static_assert(sizeof(StreamHeaderCore) == 48);

// "strh" in full.
struct StreamHeader : StreamHeaderCore {
    int16_t frameLeft, frameTop, frameRight, frameBottom;
};
static_assert(sizeof(StreamHeader) == 56);

// "strf" of a video stream.
struct BitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// First 16 bytes of an audio stream's "strf" (WAVEFORMAT + bits per sample).
struct WaveFormat {
    uint16_t formatTag;  // 1 PCM, 2 MS ADPCM, 17 IMA ADPCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};
static_assert(sizeof(WaveFormat) == 16);

// One "idx1" entry. Offsets count from the "movi" fourcc: a chunk's header
// lies at (offset of "movi") + offset, its data 8 bytes later.
struct IndexEntry {
    uint32_t id;
    uint32_t flags;
    uint32_t offset;
    uint32_t size;
};
static_assert(sizeof(IndexEntry) == 16);

#pragma pack(pop)

}  // namespace avi
}  // namespace zr
