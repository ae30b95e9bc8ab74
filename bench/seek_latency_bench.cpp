// Seek to picture through the whole player: from SeekTo to the picture at the
// new position presented (decoded, scaled and published into the display's
// frame buffer, from where the front end paints it), with the system clock.
// The player is the one the front ends use (controller, engine, FFmpeg
// renderer, sound output on the dummy driver), the recording a 1280x720
// MJPEG recording of the simulator at 30 frames a second, the display
// 1280x720 (the picture decoded whole).
//   BM_SeekToFirstFrame  seeking while playing
//   BM_SeekWhilePaused   seeking while paused (also each step of dragging
//                        the slider); the first seek after the pause is one
//                        of the iterations
//   BM_StartSeekWhilePaused  the same through StartSeek, as the window
//                        seeks: the frame is read on the player's opener
//                        thread (the hand-over to it included)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "player/PresentationContexts.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "present/CVideoCtx.h"
#include "present/DisplayFrameBuffer.h"
#include "sim/PcRecordingWriter.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFps = 30;
constexpr uint32_t kSeconds = 30;
constexpr int kFilesKind = 1;

// The player with one recording open, and when each picture was presented.
class SeekPlayer {
  public:
    SeekPlayer() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        m_path = m_dir.File("SEEK.avi");
        sim::RecordingPlan plan;
        plan.seconds = kSeconds;
        plan.fps = kFps;
        sim::PcRecordingWriter().Write(m_path, plan);
        for (auto& d : m_displays) {
            d.SetDisplaySize(1280, 720);
            d.SetScreenSize(1920, 1080);
        }
        ZRCtrl::SetContextFactory(PresentationContexts::Factory());
        m_controller = facade::CreateController();
        facade::SetNotifyWindow(m_controller, &m_notifier, nullptr);
        facade::SetVideoWindows(m_controller, &m_displays[0], &m_displays[1]);
        facade::CreatePlayer(m_controller);
        m_video = dynamic_cast<CVideoCtx*>(m_controller->VideoContext(0));
        if (m_video)
            m_video->SetFrameObserver([this](const CVideoCtx::FrameReport& r) {
                if (r.presented && r.frameNumber == m_target.load())
                    m_presentedAt.store(Clock::now().time_since_epoch().count());
            });
        facade::SetSourceKind(kFilesKind);
        m_ready = facade::LoadFileList(std::vector<std::string>{m_path}) == 1 && m_video &&
                  facade::PlayIndex(0) == 0;
    }
    ~SeekPlayer() {
        if (m_video) m_video->SetFrameObserver({});
        facade::Stop();
        facade::DestroyPlayer();
        facade::DestroyController(m_controller);
        ZRCtrl::SetContextFactory({});
        m_notifier.Pump();
    }
    bool Ready() const { return m_ready; }

    // Seeks to `frame` and waits until its picture is presented (at most
    // 5 s); the seconds from the call to the presentation, or a negative
    // value when it never came.
    double SeekAndWait(int frame, bool startSeek) {
        m_target.store(frame);
        m_presentedAt.store(0);
        const Clock::time_point start = Clock::now();
        if (startSeek)
            facade::StartSeek(frame);
        else
            facade::SeekTo(frame);
        while (m_presentedAt.load() == 0) {
            if (Clock::now() - start > std::chrono::seconds(5)) return -1;
            m_notifier.Pump();  // the front end's messages (frame positions)
            std::this_thread::yield();
        }
        const Clock::time_point at{Clock::duration(m_presentedAt.load())};
        return std::chrono::duration<double>(at - start).count();
    }
    // Waits until `frames` pictures after the current one were presented.
    void Let(int frames) {
        m_target.store(-1);
        const uint64_t until = m_displays[0].PublishedSerial() + static_cast<uint64_t>(frames);
        const Clock::time_point start = Clock::now();
        while (m_displays[0].PublishedSerial() < until &&
               Clock::now() - start < std::chrono::seconds(5)) {
            m_notifier.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    test::TempDir m_dir;
    std::string m_path;
    DisplayFrameBuffer m_displays[2];
    QueueNotifier m_notifier;
    ZRCtrl* m_controller = nullptr;
    CVideoCtx* m_video = nullptr;
    std::atomic<int> m_target{-1};
    std::atomic<Clock::rep> m_presentedAt{0};
    bool m_ready = false;
};

// Targets a few seconds apart, all over the recording. A seek lands on a
// whole second (where a sound chunk starts, so that sound and picture stay
// paired): the targets are whole seconds, so the picture at the new
// position is the target's own.
int NextTarget(int& second) {
    second = second % (kSeconds - 5) + 3;
    return second * kFps;
}

// The mean is the benchmark's time; worst_ms the longest seek.
void Measure(benchmark::State& state, SeekPlayer& p, bool letPlay, bool startSeek) {
    int second = 1;
    double worst = 0;
    for (auto _ : state) {
        const double seconds = p.SeekAndWait(NextTarget(second), startSeek);
        if (seconds < 0) {
            state.SkipWithError("the picture at the new position was not presented");
            break;
        }
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        if (letPlay) p.Let(5);
    }
    state.counters["worst_ms"] = worst * 1000;
}

// Plays a few pictures first; paused: seeks after a pause.
void SeekAfterPlaying(benchmark::State& state, bool paused, bool startSeek = false) {
    SeekPlayer p;
    if (!p.Ready() || facade::Play() != 0) {
        state.SkipWithError("the recording did not open");
        return;
    }
    p.Let(10);
    if (paused) facade::Pause();
    Measure(state, p, !paused, startSeek);
}

void BM_SeekToFirstFrame(benchmark::State& state) {
    SeekAfterPlaying(state, false);
}
BENCHMARK(BM_SeekToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SeekWhilePaused(benchmark::State& state) {
    SeekAfterPlaying(state, true);
}
BENCHMARK(BM_SeekWhilePaused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartSeekWhilePaused(benchmark::State& state) {
    SeekAfterPlaying(state, true, true);
}
BENCHMARK(BM_StartSeekWhilePaused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace zr

BENCHMARK_MAIN();
