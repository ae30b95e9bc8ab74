#pragma once
// Builds small recordings for tests, fuzz seeds and benchmarks: the PC form
// (an ordinary AVI file with vendor chunks appended) and the card form (the
// slot head: header sector, 512-byte aligned movie data and index sector).
// Frame bytes are a pattern of the chunk number, so readers can check them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "container/AviLayout.h"

namespace zr::test {

class AviFileBuilder {
  public:
    struct Format {
        uint32_t width = 320;
        uint32_t height = 240;
        uint32_t fps = 30;
        uint32_t microSecPerFrame = 0;  // 0: 1,000,000 / fps
        uint32_t videoHandler = avi::kMjpg;
        uint16_t bitCount = 24;
        bool audio = true;
        uint16_t audioTag = 17;  // IMA ADPCM
        uint16_t channels = 1;
        uint32_t sampleRate = 8080;
        uint16_t bitsPerSample = 4;
        uint32_t form = avi::kFormAvi;
    };

    struct Chunk {
        uint32_t id = 0;
        uint32_t size = 0;  // size in the chunk header
        std::vector<uint8_t> data;
        std::vector<uint8_t> trailer;  // bytes right after the data (e.g. "USR1" user data)
        int64_t storedSize = -1;       // size written in the chunk header when >= 0
        uint32_t flags = avi::kIndexKeyFrame;
    };

    AviFileBuilder();
    explicit AviFileBuilder(Format format);

    AviFileBuilder& Video(uint32_t size);
    AviFileBuilder& Audio(uint32_t size, std::vector<uint8_t> trailer = {});
    AviFileBuilder& Add(Chunk chunk);
    // n seconds of `frames` video frames followed by one audio chunk each.
    AviFileBuilder& Seconds(int n, int frames, uint32_t frameSize = 600, uint32_t audioSize = 4096);
    // Main-header total frames (default: the number of video chunks).
    AviFileBuilder& TotalFrames(uint32_t frames);
    AviFileBuilder& NoIndex();
    AviFileBuilder& Strd(const std::array<uint8_t, 136>& data);
    // A PC-form vendor chunk appended after the RIFF chunk.
    AviFileBuilder& VendorChunk(uint32_t tag, std::vector<uint8_t> data);

    std::vector<uint8_t> BuildPc() const;
    // Card form up to the end of the index; side blocks are placed separately.
    std::vector<uint8_t> BuildCard() const;

    const std::vector<Chunk>& Chunks() const { return m_chunks; }
    uint32_t VideoChunkCount() const;
    static uint8_t PatternByte(uint32_t chunkNumber, uint32_t i) {
        return static_cast<uint8_t>(chunkNumber * 7 + i);
    }
    // "USR1", uint16 length, bytes (the length written may differ from the
    // bytes given, for tests of bad lengths).
    static std::vector<uint8_t> UserData(uint16_t length, const std::vector<uint8_t>& bytes);
    // A card-form side block: magic, length, (IQ: one more word), data.
    static std::vector<uint8_t> CardBlock(uint32_t magic, const std::vector<uint8_t>& data,
                                          bool iq = false);
    // Writes bytes at an offset of a file (created, sparse where untouched).
    static bool WriteAt(const std::string& path, uint64_t offset,
                        const std::vector<uint8_t>& bytes);

  private:
    std::vector<uint8_t> HeaderLists(bool card) const;
    uint32_t TotalFramesValue() const;

    Format m_format;
    std::vector<Chunk> m_chunks;
    int64_t m_totalFrames = -1;
    bool m_index = true;
    bool m_hasStrd = false;
    std::array<uint8_t, 136> m_strd{};
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> m_vendor;
};

}  // namespace zr::test
