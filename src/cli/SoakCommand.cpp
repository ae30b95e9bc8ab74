// soak: plays a source for a long time with a speed change, a seek or a
// switch of recording every few seconds, and prints, every interval, the
// process's memory (resident set, and what the allocator has handed out),
// its thread count and, for the stretches played at X1, the worst offset
// between each second's flash frame and its click: leak, thread-pile and
// sync checks over half an hour (scripts/soak.sh).
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "cli/CommandRegistry.h"
#include "cli/PlaySession.h"
#include "cli/PlayStats.h"
#include "engine/UiMessages.h"
#include "player/PlaySpeed.h"
#include "player/ZR.h"

namespace zr::cli {
namespace {

// After a seek, a switch or a speed change the sound already queued still
// plays: flashes count again only this long after the action.
constexpr double kSettleMs = 1500;
// What a stretch played at X1 should hold between picture and sound.
constexpr double kSyncGoalMs = 40;

// The offsets measured while playing at X1, gathered between reports.
class SyncWatch {
  public:
    explicit SyncWatch(PlaySession& session) : m_session(session) {
        for (int c = 0; c < 2; ++c)
            if (CVideoCtx* v = session.Video(c))
                v->SetFrameObserver([this](const CVideoCtx::FrameReport& r) {
                    // At the playlist's end the player stops and shows the
                    // first picture of its last recording: a flash that
                    // no sound goes with.
                    if (facade::IsPlaying()) m_stats.OnFrame(r);
                });
        if (SdlAudioDevice* a = session.AudioDevice())
            a->SetPlayObserver([this](const uint8_t* d, uint32_t n, const AudioBufferFormat& f,
                                      double t) { m_stats.OnSound(d, n, f, t); });
        std::lock_guard lock(m_stats.mutex);
        m_stats.playing = true;
    }
    ~SyncWatch() {
        for (int c = 0; c < 2; ++c)
            if (CVideoCtx* v = m_session.Video(c)) v->SetFrameObserver(nullptr);
        if (SdlAudioDevice* a = m_session.AudioDevice()) a->SetPlayObserver(nullptr);
    }
    SyncWatch(const SyncWatch&) = delete;
    SyncWatch& operator=(const SyncWatch&) = delete;

    // Before an action: keep what the stretch that ends measured.
    void BeforeAction() { Gather(); }
    void AfterAction(int speed, std::string what) {
        m_normal = speed == speed::kNormal;
        m_settledFrom = PlayStats::NowMs() + kSettleMs;
        m_action = std::move(what);
    }
    // Pairs and the worst offset since the last report (0 pairs: no figure).
    void TakeReport(int& pairs, double& worstMs) {
        Gather();
        pairs = m_pairs;
        worstMs = m_worst;
        m_pairs = 0;
        m_worst = 0;
    }

  private:
    void Gather() {
        const std::vector<double> offsets = m_stats.TakeOffsets(m_settledFrom);
        if (!m_normal) return;
        bool outOfSync = false;
        for (double o : offsets) {
            ++m_pairs;
            if (std::fabs(o) > std::fabs(m_worst)) m_worst = o;
            outOfSync = outOfSync || std::fabs(o) > kSyncGoalMs;
        }
        if (outOfSync) ReportStretch(offsets);
    }
    // A stretch off by more than the goal names the action it followed, so
    // that it can be played again on its own.
    void ReportStretch(const std::vector<double>& offsets) const {
        std::string list;
        for (double o : offsets) list += " " + std::to_string(static_cast<int>(std::lround(o)));
        std::fprintf(stderr, "soak: %.1f s: offsets (ms)%s after %s\n",
                     (PlayStats::NowMs() - m_startMs) / 1000, list.c_str(), m_action.c_str());
    }

    PlaySession& m_session;
    PlayStats m_stats;
    bool m_normal = true;
    double m_settledFrom = 0;
    const double m_startMs = PlayStats::NowMs();
    std::string m_action = "start";
    int m_pairs = 0;
    double m_worst = 0;
};

// Bytes the allocator has handed out and not had back, in KiB: beside the
// resident set it tells a leak (both grow) from memory the allocator keeps.
// Under the sanitizers, which bring their own allocator, it reads 0.
long HeapInUseKiB() {
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

// "VmRSS" (KiB) and "Threads" from /proc/self/status.
void ReadProcessStatus(long& rssKiB, long& threads) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "VmRSS:") fields >> rssKiB;
        if (key == "Threads:") fields >> threads;
    }
}

int RunSoak(const Args& args) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "soak: give one SOURCE\n");
        return 2;
    }
    double minutes = 30, every = 3, report = 10;
    try {
        if (auto v = args.Value("minutes")) minutes = std::stod(*v);
        if (auto v = args.Value("every")) every = std::stod(*v);
        if (auto v = args.Value("report")) report = std::stod(*v);
    } catch (...) {
        std::fprintf(stderr, "soak: --minutes, --every and --report take numbers\n");
        return 2;
    }
    if (minutes <= 0 || every <= 0 || report <= 0) {
        std::fprintf(stderr, "soak: --minutes, --every and --report must be positive\n");
        return 2;
    }
    PlaySession session;
    std::string error;
    if (!session.Open(args.Positional()[0], args, error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }
    const int count = session.RecordingCount();
    std::minstd_rand rng(1);
    SyncWatch sync(session);
    int speed = speed::kNormal;
    facade::SetSpeed(speed::kNormal);
    facade::PlayIndex(0);
    facade::Play();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextAction = start, nextReport = start;
    int actions = 0;
    std::printf("seconds\trss_kib\tthreads\tactions\tav_pairs\tav_worst_ms\theap_kib\n");
    for (;;) {
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (now >= nextReport) {
            long rss = 0, threads = 0;
            ReadProcessStatus(rss, threads);
            int pairs = 0;
            double worst = 0;
            sync.TakeReport(pairs, worst);
            std::printf("%.0f\t%ld\t%ld\t%d\t%d\t", elapsed, rss, threads, actions, pairs);
            if (pairs > 0)
                std::printf("%.1f", worst);
            else
                std::printf("-");
            std::printf("\t%ld\n", HeapInUseKiB());
            std::fflush(stdout);
            nextReport +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(report));
        }
        if (elapsed >= minutes * 60) break;
        if (now >= nextAction) {
            // A third each: speed (back to X1 every other time), seek, switch.
            sync.BeforeAction();
            std::string what;
            switch (rng() % 3) {
                case 0:
                    speed = actions % 2 ? speed::kNormal : static_cast<int>(rng() % 9);
                    facade::SetSpeed(speed);
                    what = "speed " + std::to_string(speed);
                    break;
                case 1: {
                    const int position = static_cast<int>(rng() % 240);
                    facade::SeekTo(position);
                    what = "seek " + std::to_string(position);
                    break;
                }
                default: {
                    const int index = static_cast<int>(rng() % static_cast<unsigned>(count));
                    facade::PlayIndex(index);
                    facade::Play();
                    what = "recording " + std::to_string(index);
                }
            }
            sync.AfterAction(speed, what + " (action " + std::to_string(actions) + ")");
            ++actions;
            nextAction +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(every));
        }
        UiMessage m;
        if (session.Notifier().Take(m, 50)) {
            // At the end of the playlist it starts again from the first recording.
            if (m.Id == msg::kPlayIdle) {
                sync.BeforeAction();
                facade::PlayIndex(0);
                facade::Play();
                sync.AfterAction(speed, "the playlist's end");
            }
        }
    }
    facade::Stop();
    return 0;
}

const CommandRegistrar kRegistrar{Command{
    "soak",
    "soak SOURCE [--minutes 30] [--every 3] [--report 10] [--password-stdin]",
    "play with speed changes, seeks and switches; print memory, threads and A/V offset over "
    "time",
    {"minutes", "every", "report"},
    RunSoak,
    true}};

}  // namespace
}  // namespace zr::cli
