#pragma once
// IMA/DVI ADPCM in the WAV block layout the recorder uses for its sound: mono
// blocks of 256 bytes, each a 4-byte head (16-bit first sample, step index,
// reserved byte) and 252 bytes of 4-bit codes, low nibble first, so that one
// block carries 505 samples.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zr {

class ImaAdpcm {
  public:
    static constexpr size_t kBlockBytes = 256;
    static constexpr size_t kBlockHeadBytes = 4;
    static constexpr size_t kSamplesPerBlock = 2 * kBlockBytes - 7;  // 505
    static constexpr int kMaxStepIndex = 88;

    // Samples that `inSize` bytes of blocks decode to; a short last block of
    // n >= 4 bytes gives 1 + 2 (n - 4) samples.
    static size_t SampleCount(size_t inSize);

    // Decodes into 16-bit little-endian samples, or 8-bit unsigned samples
    // when `bits` is 8. Never writes past outCapacity bytes; returns the bytes
    // written.
    static size_t Decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity,
                         int bits = 16);
    // Decodes into 16-bit samples.
    static std::vector<int16_t> Decode(const uint8_t* in, size_t inSize);

    // Encodes `count` samples into whole blocks (the last block is filled up
    // by repeating the last sample). stepIndex carries the encoder's step
    // from call to call so that consecutive chunks continue smoothly.
    static std::vector<uint8_t> Encode(const int16_t* pcm, size_t count, int& stepIndex);

  private:
    struct Channel {
        int predictor = 0;
        int stepIndex = 0;
    };
    static int16_t DecodeNibble(Channel& channel, uint8_t nibble);
    static uint8_t EncodeSample(Channel& channel, int sample);
    static size_t DecodeBlock(const uint8_t* block, size_t blockSize, int16_t* out,
                              size_t maxSamples);
    static void EncodeBlock(const int16_t* pcm, int& stepIndex, uint8_t* block);
};

}  // namespace zr
