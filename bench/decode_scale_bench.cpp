// Decode + colour adjustment + scale of 1280x720 simulator frames into a BGRA
// surface through the channel renderer, on one core; side by side with
// `ffmpeg -threads 1 -i REC.avi -pix_fmt bgra -f null -` on a recording of
// the same pictures (reported as the counter "ffmpeg_fps").
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "present/CVideoCtx.h"
#include "sim/FramePainter.h"
#include "sim/MjpegFrameEncoder.h"
#include "sim/PcRecordingWriter.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr uint32_t kSeconds = 10;

class BenchHost : public PresentHost {
  public:
    PresentSettings& Settings() override { return settings; }
    bool PostToUI(int, intptr_t) override { return false; }
    PresentSettings settings;
};

std::vector<std::vector<uint8_t>> SimulatorFrames(int count) {
    sim::MjpegFrameEncoder encoder;
    sim::FramePainter painter(kWidth, kHeight, false);
    std::vector<std::vector<uint8_t>> frames;
    if (!encoder.Open(kWidth, kHeight, kFps, 3)) return frames;
    for (int i = 0; i < count; ++i) {
        painter.Paint(encoder.Picture(), static_cast<uint32_t>(i), kFps, {24, 3, 15, 8, 30, 0});
        std::vector<uint8_t> out;
        if (encoder.Encode(out)) frames.push_back(std::move(out));
    }
    return frames;
}

void BM_DecodeColourScaleBgra(benchmark::State& state) {
    const auto frames = SimulatorFrames(kFps);
    BenchHost host;
    host.settings.brightness = 10;  // a real colour adjustment, not the neutral tables
    host.settings.contrast = 10;
    host.settings.saturation = 10;
    // No display: the picture is decoded, adjusted and scaled, not composed.
    CVideoCtx ctx(host);
    if (frames.empty() || !ctx.SetupDisplay(nullptr, 0)) {
        state.SkipWithError("no frames or no renderer");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        std::vector<uint8_t>& jpeg = const_cast<std::vector<uint8_t>&>(frames[i++ % frames.size()]);
        _frame_t f = EmptyFrame();
        f.Data = jpeg.data();
        f.fsize = static_cast<int32_t>(jpeg.size());
        f.ftype = ft_mjpeg;
        f.FrameNumber = static_cast<int32_t>(i);
        if (ctx.ProcessFrame(f) != 0) state.SkipWithError("frame failed");
    }
    state.SetItemsProcessed(state.iterations());
    // Rate over CPU time (one core, whatever else the machine runs).
    state.counters["fps"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeColourScaleBgra)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same work by the ffmpeg program on a whole recording, one thread.
void BM_FfmpegCliBgra(benchmark::State& state) {
    if (!test::HaveTool("ffmpeg")) {
        state.SkipWithError("ffmpeg not installed");
        return;
    }
    test::TempDir dir;
    const std::string rec = dir.File("REC.avi");
    sim::RecordingPlan plan;
    plan.seconds = kSeconds;
    sim::PcRecordingWriter writer;
    writer.Write(rec, plan);
    double fps = 0;
    double cpuFps = 0;
    auto childCpu = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    for (auto _ : state) {
        const double cpu0 = childCpu();
        const auto start = std::chrono::steady_clock::now();
        auto r = test::RunProcess({"ffmpeg", "-v", "error", "-threads", "1", "-i", rec, "-pix_fmt",
                                   "bgra", "-f", "null", "-"});
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r.exitCode != 0) state.SkipWithError("ffmpeg failed");
        fps = kSeconds * kFps / s;
        cpuFps = kSeconds * kFps / std::max(1e-9, childCpu() - cpu0);
    }
    state.counters["ffmpeg_fps_wall"] = fps;
    state.counters["ffmpeg_fps"] = cpuFps;  // over its CPU time, comparable with "fps"
    state.counters["frames"] = kSeconds * kFps;
}
BENCHMARK(BM_FfmpegCliBgra)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zr

BENCHMARK_MAIN();
