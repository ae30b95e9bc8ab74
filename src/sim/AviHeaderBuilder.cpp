/*
 * Lays out the fixed 512-byte AVI header of a recording in memory. Build zeroes a buffer, then
 * uses the file-local Writer to place chunk heads, list heads and the packed header structs at
 * fixed layout offsets, in file order from the RIFF head to the movi list head. VendorStreamData
 * packs the start time, axis bytes and group key into the strd body that Build puts in the video
 * stream list. The caller passes the RIFF and movi sizes, which are known only after the movie
 * data is written.
 */
#include "sim/AviHeaderBuilder.h"

#include <cstring>

#include "container/AviLayout.h"
#include "present/ImaAdpcm.h"

namespace zr::sim {
namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAvifIsInterleaved = 0x100;
constexpr uint16_t kWaveFormatImaAdpcm = 17;
constexpr uint32_t kAudioStrfSize = 20;  // WAVEFORMATEX + samples per block

// Writes into a buffer the caller has already sized; Put never grows it, so every offset plus the
// value's size must lie inside it.
class Writer {
  public:
    explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}
    template <typename T>
    void Put(uint32_t offset, const T& value) {
        // The value is copied in host byte order, with no conversion.
        std::memcpy(m_out.data() + offset, &value, sizeof value);
    }
    // A RIFF chunk head: the four-byte id, then the four-byte size of the body that follows the
    // head.
    void Chunk(uint32_t offset, uint32_t id, uint32_t size) {
        Put(offset, id);
        Put(offset + 4, size);
    }
    // The list size counts from the type field on, so callers pass the span of the list minus its
    // 8-byte id and size.
    void List(uint32_t offset, uint32_t size, uint32_t type) {
        Chunk(offset, avi::kList, size);
        Put(offset + 8, type);
    }

  private:
    std::vector<uint8_t>& m_out;
};

}  // namespace

std::array<uint8_t, cardavi::kStrdSize> AviHeaderBuilder::VendorStreamData(
    const AviStreamInfo& info) {
    // Starts zeroed, so any bytes not set below stay 0.
    std::array<uint8_t, cardavi::kStrdSize> strd{};
    const uint32_t magic = cardavi::kStrdMagic;
    std::memcpy(strd.data(), &magic, 4);
    std::memcpy(strd.data() + cardavi::kStrdStartTime, info.startTime.data(), 6);
    std::memcpy(strd.data() + cardavi::kStrdAxisBytes, info.axis.data(), 3);
    strd[cardavi::kStrdGroupKey] = info.groupKey;
    return strd;
}

std::vector<uint8_t> AviHeaderBuilder::Build(const AviStreamInfo& info, uint32_t riffSize,
                                             uint32_t moviSize) {
    using namespace cardavi;
    // Every field and gap not written below stays zero, including the unset members of the
    // value-initialised structs.
    std::vector<uint8_t> out(kHeaderBytes, 0);
    Writer w(out);
    // The audio strf ends after 12 bytes of LIST head and type, the 8-byte strh head, the 56-byte
    // stream header, the 8-byte strf head and the strf body.
    const uint32_t audioStrfEnd = kAudioStrlOffset + 12 + 8 + 56 + 8 + kAudioStrfSize;  // 460
    // Integer division: 8192 bytes per chunk over 256-byte blocks gives 32 blocks.
    const uint32_t blocksPerChunk = info.audioChunkBytes / ImaAdpcm::kBlockBytes;

    // riffSize covers everything after the RIFF size field.
    w.Chunk(0, avi::kRiff, riffSize);
    w.Put(8, avi::kFormAvi);
    // hdrl reaches only to the end of the audio strf, so the JUNK that follows lies outside it.
    w.List(kHdrlListOffset, audioStrfEnd - kHdrlListOffset - 8, avi::kHdrl);

    avi::MainHeader main{};
    // Integer microseconds: 30 fps gives 33333, 25 fps gives 40000. fps must not be 0.
    main.microSecPerFrame = 1000000 / info.fps;
    // The rate at the largest frame for every frame of a second, plus the one audio chunk that
    // each second carries.
    main.maxBytesPerSec = info.maxFrameBytes * info.fps + info.audioChunkBytes;
    main.paddingGranularity = info.sectorAligned ? kChunkAlignment : 0;
    // The interleaved flag is always set. The index flag is set only when the caller says an index
    // was written.
    main.flags = (info.hasIndex ? kAvifHasIndex : 0) | kAvifIsInterleaved;
    main.totalFrames = info.totalFrames;
    main.streams = 2;
    // The extra 8 bytes leave room for the chunk head in front of the frame data.
    main.suggestedBufferSize = info.maxFrameBytes + 8;
    main.width = info.width;
    main.height = info.height;
    w.Chunk(kAvihChunkOffset, avi::kAvih, sizeof main);
    w.Put(kMainHeaderOffset, main);

    // The video strl spans everything up to the start of the audio strl.
    w.List(kVideoStrlOffset, kAudioStrlOffset - kVideoStrlOffset - 8, avi::kStrl);
    avi::StreamHeader video{};
    video.type = avi::kVids;
    video.handler = avi::kMjpg;
    video.scale = 1;
    video.rate = info.fps;
    video.length = info.totalFrames;
    video.suggestedBufferSize = info.maxFrameBytes + 8;
    video.frameRight = static_cast<int16_t>(info.width);
    video.frameBottom = static_cast<int16_t>(info.height);
    w.Chunk(kVideoStrhChunkOffset, avi::kStrh, sizeof video);
    w.Put(kVideoStreamHeaderOffset, video);

    avi::BitmapInfoHeader bitmap{};
    bitmap.size = sizeof bitmap;
    bitmap.width = static_cast<int32_t>(info.width);
    bitmap.height = static_cast<int32_t>(info.height);
    bitmap.planes = 1;
    bitmap.bitCount = 24;
    bitmap.compression = avi::kMjpg;
    // The uncompressed 24-bit size, for example 1280 x 720 x 3 = 2764800.
    bitmap.sizeImage = info.width * info.height * 3;
    w.Chunk(kVideoStrfChunkOffset, avi::kStrf, sizeof bitmap);
    w.Put(kBitmapInfoOffset, bitmap);

    w.Chunk(kStrdChunkOffset, avi::kStrd, kStrdSize);
    w.Put(kStrdDataOffset, VendorStreamData(info));

    // Audio: scale/rate count 256-byte blocks, so the stream length is in blocks.
    w.List(kAudioStrlOffset, audioStrfEnd - kAudioStrlOffset - 8, avi::kStrl);
    avi::StreamHeader audio{};
    audio.type = avi::kAuds;
    audio.scale = ImaAdpcm::kBlockBytes;
    audio.rate = info.audioChunkBytes;
    // With 10 one-second chunks of 32 blocks each, the length is 320 blocks.
    audio.length = info.audioChunks * blocksPerChunk;
    audio.suggestedBufferSize = info.audioChunkBytes;
    audio.sampleSize = ImaAdpcm::kBlockBytes;
    // The strh chunk head sits directly in front of the stream header body.
    w.Chunk(kAudioStreamHeaderOffset - 8, avi::kStrh, sizeof audio);
    w.Put(kAudioStreamHeaderOffset, audio);

    // The strf directly follows the audio stream header.
    const uint32_t audioStrf = kAudioStreamHeaderOffset + sizeof audio;  // 432
    w.Chunk(audioStrf, avi::kStrf, kAudioStrfSize);
    avi::WaveFormat wave{};
    wave.formatTag = kWaveFormatImaAdpcm;
    wave.channels = 1;
    wave.samplesPerSec = info.audioRate;
    // One chunk holds one second of ADPCM data, so the chunk size is also the byte rate.
    wave.avgBytesPerSec = info.audioChunkBytes;
    wave.blockAlign = ImaAdpcm::kBlockBytes;
    wave.bitsPerSample = 4;
    w.Put(audioStrf + 8, wave);
    // The 16-byte wave struct is followed by the extra-size field and the samples-per-block word,
    // which makes up the 20-byte strf body.
    w.Put(audioStrf + 8 + 16, static_cast<uint16_t>(2));  // cbSize
    w.Put(audioStrf + 8 + 18, static_cast<uint16_t>(ImaAdpcm::kSamplesPerBlock));

    // JUNK fills the gap from the audio strf to the movi list head. Its size excludes its own
    // 8-byte head.
    w.Chunk(audioStrfEnd, avi::kJunk, kMoviListOffset - audioStrfEnd - 8);
    // The 12-byte movi list head takes the last bytes of the buffer, so movie data begins right
    // after the header.
    w.List(kMoviListOffset, moviSize, avi::kMovi);
    return out;
}

}  // namespace zr::sim
