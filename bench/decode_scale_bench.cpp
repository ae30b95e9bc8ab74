// Decode + colour adjustment + scale of a 1280x720 simulator recording into a
// BGRA display through the channel renderer, on one core, side by side with
// the ffmpeg program (`-threads 1 -benchmark`) decoding the very same file:
// frames per CPU-second for both. Shown at full size and at half size, where
// the renderer decodes at half size (the JPEG decoder's DCT scaling) and
// ffmpeg decodes whole and scales down; and the PSNR of our half-size picture
// against a whole decode scaled down. Last, the scaler's filters for the
// medium view (1280x720 to 848x480): CPU per picture and PSNR against area
// averaging, on the recording and on a detailed picture (a Mandelbrot set
// that ffmpeg draws and encodes as MJPEG).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "container/ZRAVICodec.h"
#include "present/CVideoCtx.h"
#include "present/DisplayFrameBuffer.h"
#include "present/FFCodec.h"
#include "sim/PcRecordingWriter.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr uint32_t kSeconds = 10;
// ffmpeg decodes the file this many times over, so its start does not count.
constexpr int kFfmpegLoops = 4;

class BenchHost : public PresentHost {
  public:
    PresentSettings& Settings() override { return settings; }
    bool PostToUI(int, intptr_t, std::shared_ptr<const MessagePayload> = nullptr) override {
        return false;
    }
    PresentSettings settings;
};

// The recording both decoders read, and its frames as our reader gives them.
struct Recording {
    test::TempDir dir;
    std::string path;
    std::vector<std::vector<uint8_t>> frames;

    Recording() {
        path = dir.File("REC.avi");
        sim::RecordingPlan plan;
        plan.seconds = kSeconds;
        sim::PcRecordingWriter writer;
        writer.Write(path, plan);
        ZRAVICodec reader;
        if (reader.Open(path, true) != 0) return;
        AVIVideoFrame* frame = nullptr;
        while (reader.ReadVideoFrame(&frame) && frame) {
            frames.emplace_back(frame->Data, frame->Data + frame->Size);
            reader.FreeVideo(frame);
            frame = nullptr;
        }
    }
    static Recording& Get() {
        static Recording r;
        return r;
    }
};

_frame_t FrameOf(std::vector<uint8_t>& jpeg, int number) {
    _frame_t f = EmptyFrame();
    f.Data = jpeg.data();
    f.fsize = static_cast<int32_t>(jpeg.size());
    f.ftype = ft_mjpeg;
    f.FrameNumber = number;
    return f;
}

void RenderAtSize(benchmark::State& state, int width, int height) {
    Recording& rec = Recording::Get();
    BenchHost host;
    host.settings.brightness = 10;  // a real colour adjustment, not the neutral tables
    host.settings.contrast = 10;
    host.settings.saturation = 10;
    DisplayFrameBuffer display;
    display.SetDisplaySize(width, height);
    display.SetScreenSize(1920, 1080);
    CVideoCtx ctx(host);
    if (rec.frames.empty() || !ctx.SetupDisplay(&display, 0)) {
        state.SkipWithError("no frames or no renderer");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        auto& jpeg = rec.frames[i % rec.frames.size()];
        if (ctx.ProcessFrame(FrameOf(jpeg, static_cast<int>(++i))) != 0)
            state.SkipWithError("frame failed");
    }
    // Google Benchmark divides rates by the CPU time of the loop.
    state.counters["fps_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["reduced_decode"] = ctx.ReducedDecode();
}
void BM_OursFullSize(benchmark::State& state) {
    RenderAtSize(state, kWidth, kHeight);
}
void BM_OursHalfSize(benchmark::State& state) {
    RenderAtSize(state, kWidth / 2, kHeight / 2);
}
BENCHMARK(BM_OursFullSize)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OursHalfSize)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// CPU seconds from ffmpeg's own -benchmark line ("utime=…s stime=…s").
double FfmpegCpuSeconds(const std::string& err) {
    static const std::regex line(R"(utime=([0-9.]+)s stime=([0-9.]+)s)");
    std::smatch m;
    if (!std::regex_search(err, m, line)) return 0;
    return std::stod(m[1]) + std::stod(m[2]);
}

void FfmpegAtSize(benchmark::State& state, const std::vector<std::string>& filter) {
    if (!test::HaveTool("ffmpeg")) {
        state.SkipWithError("ffmpeg not installed");
        return;
    }
    Recording& rec = Recording::Get();
    double cpu = 0;
    for (auto _ : state) {
        // Its -benchmark line is printed at the info level.
        std::vector<std::string> args = {"ffmpeg",       "-hide_banner",
                                         "-nostats",     "-benchmark",
                                         "-threads",     "1",
                                         "-stream_loop", std::to_string(kFfmpegLoops - 1),
                                         "-i",           rec.path};
        args.insert(args.end(), filter.begin(), filter.end());
        for (const char* a : {"-pix_fmt", "bgra", "-f", "null", "-"}) args.emplace_back(a);
        auto r = test::RunProcess(args);
        cpu = FfmpegCpuSeconds(r.err + r.out);
        if (r.exitCode != 0 || cpu <= 0) state.SkipWithError("ffmpeg failed");
    }
    const double frames = static_cast<double>(rec.frames.size()) * kFfmpegLoops;
    state.counters["fps_per_cpu_s"] = frames / std::max(cpu, 1e-9);
    state.counters["frames"] = frames;
}
void BM_FfmpegFullSize(benchmark::State& state) {
    FfmpegAtSize(state, {});
}
void BM_FfmpegHalfSize(benchmark::State& state) {
    FfmpegAtSize(state, {"-vf", "scale=640:360:flags=area"});
}
BENCHMARK(BM_FfmpegFullSize)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegHalfSize)->Unit(benchmark::kMillisecond)->Iterations(3);

// A whole decode scaled down to w x h BGRA by area averaging: the reference.
std::vector<uint32_t> ReferenceHalf(std::vector<uint8_t>& jpeg, int w, int h) {
    FFCodec codec;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    if (!codec.InitDecoder(AV_CODEC_ID_MJPEG) || !codec.OpenDecoder()) return {};
    AVFrame* p = codec.DecodeVideo(jpeg.data(), static_cast<int>(jpeg.size()));
    if (!p) return {};
    SwsContext* sws = sws_getContext(p->width, p->height, static_cast<AVPixelFormat>(p->format), w,
                                     h, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
    int stride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, p->data, p->linesize, 0, p->height, dst, stride);
    sws_freeContext(sws);
    return out;
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const double d = static_cast<double>((a[i] >> shift) & 0xFF) -
                             static_cast<double>((b[i] >> shift) & 0xFF);
            sum += d * d;
        }
    const double mse = sum / (3.0 * static_cast<double>(a.size()));
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The half-size picture the renderer shows against the reference, over a
// second of frames; the lowest figure counts.
void BM_HalfSizePsnr(benchmark::State& state) {
    Recording& rec = Recording::Get();
    const int w = kWidth / 2, h = kHeight / 2;
    BenchHost host;
    DisplayFrameBuffer display;
    display.SetDisplaySize(w, h);
    display.SetScreenSize(1920, 1080);
    CVideoCtx ctx(host);
    if (rec.frames.empty() || !ctx.SetupDisplay(&display, 0)) {
        state.SkipWithError("no frames or no renderer");
        return;
    }
    double lowest = 99;
    for (auto _ : state) {
        lowest = 99;
        for (int i = 0; i < kFps; ++i) {
            auto& jpeg = rec.frames[static_cast<size_t>(i * 7) % rec.frames.size()];
            ctx.ProcessFrame(FrameOf(jpeg, i));  // the first makes the scaler
            ctx.ProcessFrame(FrameOf(jpeg, i));
            std::vector<uint32_t> shown;
            display.TryRead([&](const DisplayFrame& f) {
                if (f.Width == w && f.Height == h) shown.assign(f.Pixels.begin(), f.Pixels.end());
            });
            lowest = std::min(lowest, Psnr(shown, ReferenceHalf(jpeg, w, h)));
        }
    }
    state.counters["psnr_db"] = lowest;
    state.counters["reduced_decode"] = ctx.ReducedDecode();
}
BENCHMARK(BM_HalfSizePsnr)->Unit(benchmark::kMillisecond)->Iterations(1);

// The scaler's filters for a picture shown between 1:1 and 2:1 of its size.
struct ScalerCase {
    const char* name;
    int flags;
};
constexpr ScalerCase kScalers[] = {
    {"area", SWS_AREA},
    {"area+accurate_rnd", SWS_AREA | SWS_ACCURATE_RND},
    {"bilinear", SWS_BILINEAR},
    {"bilinear+accurate_rnd", SWS_BILINEAR | SWS_ACCURATE_RND},
    {"bilinear+full_chroma", SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP},
    {"fast_bilinear", SWS_FAST_BILINEAR},
    {"fast_bilinear+accurate_rnd", SWS_FAST_BILINEAR | SWS_ACCURATE_RND},
    {"point", SWS_POINT},
    {"bicubic", SWS_BICUBIC},
};
constexpr int kMediumW = 848;
constexpr int kMediumH = 480;

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Every seventh of the first frames, decoded whole.
std::vector<FramePtr> DecodeWhole(std::vector<std::vector<uint8_t>>& jpegs) {
    std::vector<FramePtr> out;
    FFCodec codec;
    if (!codec.InitDecoder(AV_CODEC_ID_MJPEG) || !codec.OpenDecoder()) return out;
    for (size_t i = 0; i < jpegs.size() && out.size() < 20; i += 7) {
        AVFrame* p = codec.DecodeVideo(jpegs[i].data(), static_cast<int>(jpegs[i].size()));
        if (p) out.emplace_back(av_frame_clone(p));
    }
    return out;
}

// Frames of a Mandelbrot set zooming in, drawn and encoded by ffmpeg.
std::vector<std::vector<uint8_t>>& MandelbrotJpegs() {
    static std::vector<std::vector<uint8_t>> jpegs = [] {
        std::vector<std::vector<uint8_t>> out;
        if (!test::HaveTool("ffmpeg")) return out;
        test::TempDir dir;
        const std::string pattern = dir.File("m%03d.jpg");
        auto r = test::RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "mandelbrot=size=1280x720:rate=30", "-t", "4", "-c:v", "mjpeg",
                                   "-q:v", "2", "-pix_fmt", "yuvj422p", pattern});
        if (r.exitCode != 0) return out;
        for (int i = 1;; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "m%03d.jpg", i);
            std::ifstream in(dir.File(name), std::ios::binary);
            if (!in) break;
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }();
    return jpegs;
}

// A scaler to w x h BGRA as the renderer makes it (full-range JPEG input).
SwsContext* MakeScaler(const AVFrame* p, int w, int h, int flags) {
    const bool jpegRange = p->format == AV_PIX_FMT_YUVJ422P || p->format == AV_PIX_FMT_YUVJ420P;
    AVPixelFormat src = static_cast<AVPixelFormat>(p->format);
    if (src == AV_PIX_FMT_YUVJ422P) src = AV_PIX_FMT_YUV422P;
    if (src == AV_PIX_FMT_YUVJ420P) src = AV_PIX_FMT_YUV420P;
    SwsContext* sws = sws_getContext(p->width, p->height, src, w, h, AV_PIX_FMT_BGRA, flags,
                                     nullptr, nullptr, nullptr);
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, b = 0, c = 0, s = 0;
    if (sws && sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &b, &c, &s) >= 0)
        sws_setColorspaceDetails(sws, inv, jpegRange ? 1 : srcRange, table, dstRange, b, c, s);
    return sws;
}

std::vector<uint32_t> ScaleWith(SwsContext* sws, const AVFrame* p, int w, int h) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
    int stride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, p->data, p->linesize, 0, p->height, dst, stride);
    return out;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One filter on one source: milliseconds of CPU per picture and the lowest
// PSNR against the area-averaged picture.
void ScalerAtMediumSize(benchmark::State& state, std::vector<std::vector<uint8_t>>& jpegs) {
    const ScalerCase& scaler = kScalers[state.range(0)];
    state.SetLabel(scaler.name);
    const auto pictures = DecodeWhole(jpegs);
    if (pictures.empty()) {
        state.SkipWithError("no pictures (ffmpeg missing?)");
        return;
    }
    SwsContext* reference = MakeScaler(pictures[0].get(), kMediumW, kMediumH, SWS_AREA);
    SwsContext* sws = MakeScaler(pictures[0].get(), kMediumW, kMediumH, scaler.flags);
    if (!reference || !sws) {
        state.SkipWithError("no scaler");
        return;
    }
    double lowest = 99;
    for (const auto& p : pictures)
        lowest = std::min(lowest, Psnr(ScaleWith(sws, p.get(), kMediumW, kMediumH),
                                       ScaleWith(reference, p.get(), kMediumW, kMediumH)));
    std::vector<uint32_t> out(static_cast<size_t>(kMediumW) * kMediumH);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
    int stride[4] = {kMediumW * 4, 0, 0, 0};
    size_t i = 0;
    int64_t scaled = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        const AVFrame* p = pictures[i++ % pictures.size()].get();
        sws_scale(sws, p->data, p->linesize, 0, p->height, dst, stride);
        ++scaled;
    }
    const double cpu = ProcessCpuSeconds() - cpu0;
    state.counters["cpu_ms_per_picture"] = scaled ? cpu * 1e3 / static_cast<double>(scaled) : 0;
    state.counters["psnr_db"] = lowest;
    sws_freeContext(sws);
    sws_freeContext(reference);
}
void BM_MediumScalerRecording(benchmark::State& state) {
    ScalerAtMediumSize(state, Recording::Get().frames);
}
void BM_MediumScalerMandelbrot(benchmark::State& state) {
    ScalerAtMediumSize(state, MandelbrotJpegs());
}
BENCHMARK(BM_MediumScalerRecording)
    ->DenseRange(0, std::size(kScalers) - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_MediumScalerMandelbrot)
    ->DenseRange(0, std::size(kScalers) - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace zr

BENCHMARK_MAIN();
