// Seek-to-first-frame latency through the engine: from SeekTo while playing,
// and while paused, to the first frame presented at the new position, with
// the system clock.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "container/ZRAVICodec.h"
#include "engine/PlayCtrl.h"
#include "support/RecordingFileWriter.h"
#include "support/TempDir.h"

namespace {

class LatencyPlayer : public zr::PlayCtrl {
  public:
    LatencyPlayer() { AttachDecoders(&m_a, &m_b); }
    ~LatencyPlayer() override { ShutdownThreads(); }
    std::atomic<int> lastFrame{-1};
    std::atomic<int64_t> frames{0};

  protected:
    int OnVideoFrame(zr::AVIVideoFrame* f) override {
        lastFrame.store(f->FrameNumber);
        frames.fetch_add(1);
        return 0;
    }
    int OnAudioChunk(zr::AVIAudioChunk*, int64_t*) override { return kAudioNoClock; }
    int OnEvent(int, intptr_t) override { return 0; }

  private:
    zr::ZRAVICodec m_a, m_b;
};

// A minute at 30 fps, opened in a player.
struct SeekFixture {
    zr::test::TempDir dir;
    LatencyPlayer player;
    SeekFixture() {
        zr::test::RecordingSpec spec;
        spec.fps = 30;
        spec.seconds = 60;
        const std::string path = dir.File("seek.avi");
        zr::test::RecordingFileWriter::Write(path, spec);
        player.SetPlaylist({{path, 0}});
        player.PlayIndex(0);
    }
};

}  // namespace

static void BM_SeekToFirstFrame(benchmark::State& state) {
    SeekFixture f;
    LatencyPlayer& p = f.player;
    p.Play();
    int second = 5;
    for (auto _ : state) {
        const int target = second * 30;
        p.lastFrame.store(-1);
        const auto start = std::chrono::steady_clock::now();
        p.SeekTo(target);
        while (p.lastFrame.load() != target) std::this_thread::yield();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        second = second % 50 + 5;
    }
    p.Stop();
}
BENCHMARK(BM_SeekToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Paused (or dragging the slider): the picture at the new position shows
// before SeekTo returns.
static void BM_SeekWhilePaused(benchmark::State& state) {
    SeekFixture f;
    LatencyPlayer& p = f.player;
    int second = 5;
    for (auto _ : state) {
        const int target = second * 30;
        const auto start = std::chrono::steady_clock::now();
        p.SeekTo(target);
        const auto end = std::chrono::steady_clock::now();
        if (p.lastFrame.load() != target) state.SkipWithError("the new position did not show");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        second = second % 50 + 5;
    }
}
BENCHMARK(BM_SeekWhilePaused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
