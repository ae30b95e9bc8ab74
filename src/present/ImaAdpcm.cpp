/*
 * Decodes and encodes mono IMA ADPCM blocks. Each block opens with a header holding the first
 * sample as little-endian 16 bits and the step index; the bytes after it pack two 4-bit codes
 * each, low nibble first. Decoding restarts the predictor and step index from every block's
 * header, so blocks decode independently. Encoding chooses each nibble by successive approximation
 * and then runs the decoding step on it, keeping the encoder's predictor equal to the decoder's.
 * Encode carries the step index from block to block through its in/out argument.
 */
#include "present/ImaAdpcm.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zr {
namespace {

// Indexed by the whole nibble; magnitudes 0 to 3 lower the step index by one, 4 to 7 raise it by
// 2, 4, 6 or 8, and the sign bit changes nothing.
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

constexpr int kStepTable[ImaAdpcm::kMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// A header's step byte can be up to 255; clamping keeps every lookup inside the tables.
int ClampIndex(int index) {
    return std::clamp(index, 0, ImaAdpcm::kMaxStepIndex);
}

// The decoding step, inlined into the block loop (a call per sample showed
// in the backup's profile).
// The difference a nibble's magnitude bits stand for at each step, summed
// from the shifted step exactly as the decoder defines it, looked up once.
struct DiffTable {
    // For step 16 and magnitude bits 5 (1 and 4): 2 + 4 + 16 = 22.
    int diff[ImaAdpcm::kMaxStepIndex + 1][8];
    constexpr DiffTable() : diff{} {
        for (int i = 0; i <= ImaAdpcm::kMaxStepIndex; ++i)
            for (int bits = 0; bits < 8; ++bits) {
                const int step = kStepTable[i];
                int d = step >> 3;
                if (bits & 1) d += step >> 2;
                if (bits & 2) d += step >> 1;
                if (bits & 4) d += step;
                diff[i][bits] = d;
            }
    }
};
// constexpr, so the table is built at compile time.
constexpr DiffTable kDiffs;

inline int16_t DecodeStep(int& predictor, int& stepIndex, uint8_t nibble) {
    const int diff = kDiffs.diff[stepIndex][nibble & 7];
    // Bit 8 of the nibble is the sign.
    predictor += (nibble & 8) ? -diff : diff;
    // Kept in 16-bit range, e.g. 32760 plus 22 stays 32767.
    predictor = std::clamp(predictor, -32768, 32767);
    stepIndex = ClampIndex(stepIndex + kIndexTable[nibble & 15]);
    return static_cast<int16_t>(predictor);
}

}  // namespace

int16_t ImaAdpcm::DecodeNibble(Channel& channel, uint8_t nibble) {
    return DecodeStep(channel.predictor, channel.stepIndex, nibble);
}

uint8_t ImaAdpcm::EncodeSample(Channel& channel, int sample) {
    // Measured from the decoder's reconstruction, not the last input sample.
    int diff = sample - channel.predictor;
    uint8_t nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    int step = kStepTable[channel.stepIndex];
    // Step 16, difference 22: 22 >= 16 sets bit 4 and leaves 6; 6 < 8 leaves bit 2 clear; 6 >= 4
    // sets bit 1. Nibble 5 decodes to 22 (see DiffTable).
    for (uint8_t mask = 4; mask; mask >>= 1) {
        if (diff >= step) {
            nibble |= mask;
            diff -= step;
        }
        step >>= 1;
    }
    // Track the decoder's reconstruction so that errors do not accumulate.
    DecodeNibble(channel, nibble);
    return nibble;
}

size_t ImaAdpcm::SampleCount(size_t inSize) {
    const size_t whole = inSize / kBlockBytes;
    const size_t rest = inSize % kBlockBytes;
    // A partial last block gives its header sample plus two per byte after the header; one shorter
    // than the header gives none.
    return whole * kSamplesPerBlock +
           (rest >= kBlockHeadBytes ? 1 + 2 * (rest - kBlockHeadBytes) : 0);
}

size_t ImaAdpcm::DecodeBlock(const uint8_t* block, size_t blockSize, int16_t* out,
                             size_t maxSamples) {
    // Too short for a header gives no samples.
    if (blockSize < kBlockHeadBytes || maxSamples == 0) return 0;
    Channel channel;
    // The int16 cast sign-extends the header sample.
    channel.predictor = static_cast<int16_t>(block[0] | (block[1] << 8));
    channel.stepIndex = ClampIndex(block[2]);
    size_t n = 0;
    // The header sample is itself the first output sample.
    out[n++] = static_cast<int16_t>(channel.predictor);
    for (size_t i = kBlockHeadBytes; i < blockSize && n < maxSamples; ++i) {
        out[n++] = DecodeStep(channel.predictor, channel.stepIndex, block[i] & 0x0F);
        // Checked between the two nibbles, so an odd limit stops after the low one.
        if (n < maxSamples)
            out[n++] = DecodeStep(channel.predictor, channel.stepIndex, block[i] >> 4);
    }
    return n;
}

size_t ImaAdpcm::Decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity,
                        int bits) {
    const size_t bytesPerSample = bits == 8 ? 1 : 2;
    int16_t samples[kSamplesPerBlock];
    size_t written = 0;
    for (size_t offset = 0; offset < inSize; offset += kBlockBytes) {
        // Room counted in samples of the output width; decoding stops once it is full.
        const size_t room = (outCapacity - written) / bytesPerSample;
        if (room == 0) break;
        // The last block may be short; DecodeBlock decodes what it holds.
        const size_t blockSize = std::min(kBlockBytes, inSize - offset);
        const size_t n =
            DecodeBlock(in + offset, blockSize, samples, std::min(room, kSamplesPerBlock));
        if (bytesPerSample == 2 && std::endian::native == std::endian::little) {
            std::memcpy(out + written, samples, n * 2);  // already little-endian
            written += n * 2;
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            if (bytesPerSample == 1) {
                // Biased to unsigned by its high byte: -32768 gives 0, 0 gives 128, 32767 gives
                // 255.
                out[written++] = static_cast<uint8_t>((samples[i] + 32768) / 256);
            } else {
                out[written++] = static_cast<uint8_t>(samples[i] & 0xFF);
                out[written++] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
            }
        }
    }
    return written;
}

std::vector<int16_t> ImaAdpcm::Decode(const uint8_t* in, size_t inSize) {
    // Sized by SampleCount, then cut to what was actually written.
    std::vector<int16_t> samples(SampleCount(inSize));
    const size_t bytes = Decode(in, inSize, reinterpret_cast<uint8_t*>(samples.data()),
                                samples.size() * sizeof(int16_t), 16);
    samples.resize(bytes / sizeof(int16_t));
    return samples;
}

void ImaAdpcm::EncodeBlock(const int16_t* pcm, int& stepIndex, uint8_t* block) {
    Channel channel;
    channel.predictor = pcm[0];
    // The caller's index, clamped, goes into the header so the decoder starts where the encoder
    // does.
    channel.stepIndex = ClampIndex(stepIndex);
    block[0] = static_cast<uint8_t>(pcm[0] & 0xFF);
    block[1] = static_cast<uint8_t>((pcm[0] >> 8) & 0xFF);
    block[2] = static_cast<uint8_t>(channel.stepIndex);
    block[3] = 0;
    // Samples 1 onward, two per byte; pcm[0] lives in the header.
    for (size_t i = 0; i < kBlockBytes - kBlockHeadBytes; ++i) {
        const uint8_t low = EncodeSample(channel, pcm[1 + 2 * i]);
        const uint8_t high = EncodeSample(channel, pcm[2 + 2 * i]);
        block[kBlockHeadBytes + i] = static_cast<uint8_t>(low | (high << 4));
    }
    // Handed back so the next block starts from it.
    stepIndex = channel.stepIndex;
}

std::vector<uint8_t> ImaAdpcm::Encode(const int16_t* pcm, size_t count, int& stepIndex) {
    const size_t blocks = (count + kSamplesPerBlock - 1) / kSamplesPerBlock;
    std::vector<uint8_t> out(blocks * kBlockBytes);
    int16_t padded[kSamplesPerBlock];
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * kSamplesPerBlock;
        const size_t n = std::min(kSamplesPerBlock, count - first);
        std::memcpy(padded, pcm + first, n * sizeof(int16_t));
        // The last block is padded by repeating its final sample. With count 0 there are no blocks
        // and no samples are read.
        std::fill(padded + n, padded + kSamplesPerBlock, pcm[first + n - 1]);
        EncodeBlock(padded, stepIndex, out.data() + b * kBlockBytes);
    }
    return out;
}

}  // namespace zr
