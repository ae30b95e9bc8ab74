// Reading speed of the recording reader: all frames and audio chunks of a
// 20-second 1280x720 recording, from a card slot of a (cached) card image and
// from a PC file, without per-frame allocation (ReadVideoInto/ReadAudioInto).
// With FFmpeg present, MJPEG decoding of the same frames gives the yardstick:
// reading must stay far faster than decoding so it never limits playback.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "container/ZRAVICodec.h"
#include "container/ZRCardAVICodec.h"
#include "platform/DiskTable.h"
#include "storage/QDiskSystem.h"
#include "support/AviFileBuilder.h"
#include "support/CardImageBuilder.h"
#include "support/TempDir.h"

#ifdef ZR_BENCH_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}
#endif

namespace {

using zr::test::AviFileBuilder;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// 20 seconds at 30 fps make 600 video chunks and 20 audio chunks per pass.
constexpr int kSeconds = 20;
constexpr int kFps = 30;

#ifdef ZR_BENCH_HAVE_FFMPEG
// One real 1280x720 MJPEG picture (moving-gradient test content).
std::vector<uint8_t> EncodeJpeg() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = {1, kFps};
    // With a fixed quantiser, global_quality gives quantiser 4 in lambda units; frame->quality
    // repeats it because the encoder takes the quantiser from each frame in this mode.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 4;
    // Stays empty if the encoder fails to open or the send or receive fails; Recording then falls
    // back to filler.
    std::vector<uint8_t> jpeg;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVFrame* frame = av_frame_alloc();
        frame->format = ctx->pix_fmt;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame, 0);
        // Luma wraps to a byte: at x=14, y=3 it is (14^3)+2 = 15.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((x ^ y) + x / 7);
        // Chroma planes are half size (4:2:0), each row one value: p=1, y=5 gives 141; the
        // largest, p=2, y=31, gives 207.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < kHeight / 2; ++y)
                std::memset(frame->data[p] + y * frame->linesize[p], 96 + 40 * p + y % 32,
                            kWidth / 2);
        frame->quality = ctx->global_quality;
        frame->pts = 0;
        AVPacket* packet = av_packet_alloc();
        // MJPEG codes each picture on its own, so the packet can be received right after the
        // single send without draining.
        if (avcodec_send_frame(ctx, frame) == 0 && avcodec_receive_packet(ctx, packet) == 0)
            jpeg.assign(packet->data, packet->data + packet->size);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    avcodec_free_context(&ctx);
    return jpeg;
}
#endif

// Built once and shared. dir keeps both files on disk for as long as the object lives.
struct Recording {
    zr::test::TempDir dir;
    std::vector<uint8_t> frame;
    std::string pcPath;
    zr::QDiskSystem card;
    bool mounted = false;
    uint64_t bytes = 0;

    Recording() {
#ifdef ZR_BENCH_HAVE_FFMPEG
        frame = EncodeJpeg();
#endif
        // Used when FFmpeg is absent or encoding failed, so the reading benchmarks run either way.
        if (frame.empty()) frame.assign(80000, 0x5A);
        AviFileBuilder::Format format;
        format.width = kWidth;
        format.height = kHeight;
        format.fps = kFps;
        AviFileBuilder builder(format);
        // Each second holds 30 video chunks followed by one 4096-byte audio chunk, so bytes ends
        // at 600 frame sizes plus 20 times 4096.
        for (int s = 0; s < kSeconds; ++s) {
            for (int f = 0; f < kFps; ++f) {
                AviFileBuilder::Chunk chunk;
                chunk.id = zr::avi::kVideoCompressed;
                chunk.size = static_cast<uint32_t>(frame.size());
                chunk.data = frame;
                builder.Add(std::move(chunk));
                bytes += frame.size();
            }
            builder.Audio(4096);
            bytes += 4096;
        }
        pcPath = dir.File("recording.avi");
        AviFileBuilder::WriteAt(pcPath, 0, builder.BuildPc());

        zr::test::CardImageBuilder image;
        image.StandardSlots(2);
        const std::string imagePath = dir.File("card.img");
        image.Write(imagePath);
        // (3 - 2) is 1, so the card form goes one 32768-byte step past the image's table offset.
        const uint64_t slot = image.TableOffset() + (3 - 2) * uint64_t{32768};
        AviFileBuilder::WriteAt(imagePath, slot, builder.BuildCard());
        const char letter = zr::DiskTable::Instance().RegisterSource(imagePath);
        // A zero letter or a nonzero Init result leaves mounted false, and BM_ReadCardSlot then
        // skips.
        mounted = letter && card.Init(letter) == 0;
    }
    ~Recording() {
        card.CloseAll();
    }
};

// A function-local static is built on first use, outside any timed loop, and the benchmarks share
// it.
Recording& TheRecording() {
    static Recording recording;
    return recording;
}

// Reads everything the way the playback reader does: one frame record and
// one audio record, reused for the whole recording.
template <class Codec>
void ReadAll(benchmark::State& state, Codec& codec, const std::string& name) {
    // Totals run over all iterations, so kIsRate divides every frame read by the total time.
    int64_t frames = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        // Reopened on each pass, so the open cost is timed and reading starts at the first frame.
        if (codec.Open(name, true) != 0) {
            state.SkipWithError("cannot open the recording");
            return;
        }
        zr::AVIVideoFrame* frame = nullptr;
        // ReadVideo allocates the one frame record and ReadVideoInto refills it; if the first read
        // fails, no frame is counted.
        if (codec.ReadVideo(&frame, 0)) {
            do {
                ++frames;
                bytes += frame->Size;
            } while (codec.ReadVideoInto(frame, 0));
        }
        zr::AVIAudioChunk* audio = zr::AVIAudioChunk::Create(8192);
        while (codec.ReadAudioInto(audio)) bytes += audio->Size;
        codec.FreeAudio(audio);
        codec.FreeVideo(frame);
        codec.Close();
    }
    state.SetBytesProcessed(bytes);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_ReadCardSlot(benchmark::State& state) {
    Recording& r = TheRecording();
    if (!r.mounted) {
        state.SkipWithError("the card image did not mount");
        return;
    }
    zr::ZRCardAVICodec codec(&r.card);
    ReadAll(state, codec, "PICT0001AVI");
}
BENCHMARK(BM_ReadCardSlot)->Unit(benchmark::kMillisecond);

void BM_ReadPcFile(benchmark::State& state) {
    zr::ZRAVICodec codec;
    ReadAll(state, codec, TheRecording().pcPath);
}
BENCHMARK(BM_ReadPcFile)->Unit(benchmark::kMillisecond);

#ifdef ZR_BENCH_HAVE_FFMPEG
// The yardstick: FFmpeg decoding the recording's MJPEG frames.
void BM_DecodeMjpegFrames(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = TheRecording().frame;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    // libavcodec needs AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes after the input for its bitstream
    // reader.
    std::vector<uint8_t> padded(jpeg.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.data(), jpeg.data(), jpeg.size());
    int64_t frames = 0;
    for (auto _ : state) {
        // Each pass decodes the same picture. With filler bytes instead of a JPEG, the decode
        // fails and the run is skipped.
        packet->data = padded.data();
        packet->size = static_cast<int>(jpeg.size());
        // MJPEG gives one picture per packet, so one receive follows each send.
        if (avcodec_send_packet(ctx, packet) != 0 || avcodec_receive_frame(ctx, picture) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        ++frames;
    }
    state.SetBytesProcessed(frames * static_cast<int64_t>(jpeg.size()));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
}
BENCHMARK(BM_DecodeMjpegFrames);
#endif

}  // namespace

BENCHMARK_MAIN();
