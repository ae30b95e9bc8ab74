#include "present/ImaAdpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zr {
namespace {

// A short block: head sample 1000, step index 0, then the codes 7, 0, F, 8.
// Worked through by hand with the published step and index tables.
const std::vector<uint8_t> kShortBlock = {0xE8, 0x03, 0x00, 0x00, 0x07, 0x8F};
const std::vector<int16_t> kShortBlockSamples = {1000, 1011, 1013, 988, 985};

TEST(ImaAdpcmTest, DecodesAKnownBlock) {
    EXPECT_EQ(ImaAdpcm::Decode(kShortBlock.data(), kShortBlock.size()), kShortBlockSamples);
}

TEST(ImaAdpcmTest, DecodesToEightBitUnsigned) {
    uint8_t out[8] = {};
    ASSERT_EQ(ImaAdpcm::Decode(kShortBlock.data(), kShortBlock.size(), out, sizeof out, 8), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(out[i], (kShortBlockSamples[i] + 32768) / 256) << i;
}

TEST(ImaAdpcmTest, ClampsPredictorAndStepIndex) {
    // Head sample at full scale with an out-of-range step index: the index is
    // taken as 88 and positive codes cannot push past 32767.
    std::vector<uint8_t> block = {0xFF, 0x7F, 200, 0, 0x77, 0x77};
    const auto samples = ImaAdpcm::Decode(block.data(), block.size());
    ASSERT_EQ(samples.size(), 5u);
    for (int16_t s : samples) EXPECT_EQ(s, 32767);
}

struct SizeCase {
    size_t inBytes;
    size_t samples;
};

class ImaAdpcmSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ImaAdpcmSizeTest, SamplesPerInput) {
    const auto& c = GetParam();
    EXPECT_EQ(ImaAdpcm::SampleCount(c.inBytes), c.samples);
    std::vector<uint8_t> in(c.inBytes, 0x11);
    std::vector<uint8_t> out(c.samples * 2 + 16, 0xAB);
    EXPECT_EQ(ImaAdpcm::Decode(in.data(), in.size(), out.data(), out.size()), c.samples * 2);
    for (size_t i = c.samples * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ImaAdpcmSizeTest,
                         testing::Values(SizeCase{256, 505}, SizeCase{4096, 8080},
                                         SizeCase{8192, 16160}, SizeCase{260, 506}, SizeCase{3, 0},
                                         SizeCase{0, 0}));

TEST(ImaAdpcmTest, NeverWritesPastTheOutput) {
    std::vector<uint8_t> in(4096, 0x3C);
    std::vector<uint8_t> out(120, 0);
    const size_t guard = 100;
    std::memset(out.data() + guard, 0xEE, out.size() - guard);
    EXPECT_EQ(ImaAdpcm::Decode(in.data(), in.size(), out.data(), guard), guard);
    for (size_t i = guard; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    // An odd capacity holds no half sample.
    EXPECT_EQ(ImaAdpcm::Decode(in.data(), in.size(), out.data(), 7), 6u);
}

double RmsError(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from,
                size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += std::pow(double(a[i]) - b[i], 2);
    return std::sqrt(sum / double(to - from));
}

TEST(ImaAdpcmTest, RoundTripStaysWithinCodecError) {
    const size_t n = 16160;  // one second at the recorder's rate
    std::vector<int16_t> pcm(n);
    for (size_t i = 0; i < n; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440.0 * i / n) +
                                                  3000 * std::sin(2 * M_PI * 1250.0 * i / n)));
    int step = 0;
    const auto adpcm = ImaAdpcm::Encode(pcm.data(), pcm.size(), step);
    ASSERT_EQ(adpcm.size(), 8192u);
    const auto decoded = ImaAdpcm::Decode(adpcm.data(), adpcm.size());
    ASSERT_EQ(decoded.size(), n);
    // Every block starts with the exact sample.
    for (size_t b = 0; b < 32; ++b) EXPECT_EQ(decoded[b * 505], pcm[b * 505]);
    // 4-bit IMA ADPCM keeps about 30 dB of signal to noise once the first
    // block has adapted its step.
    const std::vector<int16_t> silence(n, 0);
    const double snr =
        20 * std::log10(RmsError(pcm, silence, 505, n) / RmsError(pcm, decoded, 505, n));
    EXPECT_GT(snr, 30.0);
}

TEST(ImaAdpcmTest, StepCarriesIntoTheNextChunk) {
    std::vector<int16_t> loud(1010);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 8) % 2 ? -20000 : 20000;
    int step = 0;
    const auto first = ImaAdpcm::Encode(loud.data(), loud.size(), step);
    const int carried = step;
    EXPECT_GT(carried, 40);
    EXPECT_EQ(first[2], 0);  // the first block starts from the smallest step
    // The next chunk's first block starts adapted, with the carried step.
    const auto second = ImaAdpcm::Encode(loud.data(), loud.size(), step);
    EXPECT_EQ(second[2], carried);
    // A partial last block is filled up to whole blocks.
    const auto partial = ImaAdpcm::Encode(loud.data(), 600, step);
    EXPECT_EQ(partial.size(), 512u);
}

// FFmpeg's QuickTime IMA decoder as an independent reference: it expands
// codes with the published shifted-step sums, as the WAV block layout does
// (FFmpeg's WAV decoder rounds differently). A QuickTime packet is a 2-byte
// head (9-bit predictor, 7-bit step index) and 64 codes, low nibble first.
std::vector<int16_t> FfmpegQtDecode(const std::vector<uint8_t>& packets) {
    std::vector<int16_t> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_QT);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 16160;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->block_align = 34;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        for (size_t at = 0; at + 34 <= packets.size(); at += 34) {
            if (av_new_packet(packet, 34) != 0) break;
            std::memcpy(packet->data, packets.data() + at, 34);
            if (avcodec_send_packet(ctx, packet) != 0) break;
            av_packet_unref(packet);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const auto* s = reinterpret_cast<const int16_t*>(frame->extended_data[0]);
                out.insert(out.end(), s, s + frame->nb_samples);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

// Every step index, every code, both signs and the clamps: sample for sample
// what FFmpeg decodes from the same codes.
TEST(ImaAdpcmTest, DecodesTheCodesExactlyAsFfmpegDoes) {
    std::mt19937 random(7);
    std::vector<uint8_t> qt;
    std::vector<int16_t> ours;
    for (int b = 0; b < 4 * (ImaAdpcm::kMaxStepIndex + 1); ++b) {
        const int stepIndex = b % (ImaAdpcm::kMaxStepIndex + 1);
        const int predictor = b % 4 == 0   ? 32767 & ~0x7F
                              : b % 4 == 1 ? -32768
                                           : static_cast<int16_t>(random() & 0xFF80);
        const auto head = static_cast<uint16_t>((predictor & 0xFF80) | stepIndex);
        std::vector<uint8_t> codes(32);
        for (auto& c : codes) c = static_cast<uint8_t>(random());
        qt.push_back(static_cast<uint8_t>(head >> 8));
        qt.push_back(static_cast<uint8_t>(head & 0xFF));
        qt.insert(qt.end(), codes.begin(), codes.end());
        // The same start and codes as a WAV block: its head sample comes first.
        std::vector<uint8_t> block = {static_cast<uint8_t>(predictor & 0xFF),
                                      static_cast<uint8_t>((predictor >> 8) & 0xFF),
                                      static_cast<uint8_t>(stepIndex), 0};
        block.insert(block.end(), codes.begin(), codes.end());
        const std::vector<int16_t> samples = ImaAdpcm::Decode(block.data(), block.size());
        ASSERT_EQ(samples.size(), 65u);
        ours.insert(ours.end(), samples.begin() + 1, samples.end());
    }
    const std::vector<int16_t> reference = FfmpegQtDecode(qt);
    ASSERT_EQ(reference.size(), ours.size());
    EXPECT_EQ(ours, reference);
}

}  // namespace
}  // namespace zr
