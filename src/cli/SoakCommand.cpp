// soak: plays a source for a long time with a speed change, a seek or a
// switch of recording every few seconds, and prints the process's memory
// (resident set) and thread count every interval, for leak and thread-pile
// checks over half an hour (scripts/soak.sh).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "cli/CommandRegistry.h"
#include "cli/PlaySession.h"
#include "player/UiMessages.h"
#include "player/ZR.h"

namespace zr::cli {
namespace {

constexpr int kNormalSpeed = 4;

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
    facade::SetSpeed(kNormalSpeed);
    facade::PlayIndex(0);
    facade::Play();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextAction = start, nextReport = start;
    int actions = 0;
    std::printf("seconds\trss_kib\tthreads\tactions\n");
    for (;;) {
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (now >= nextReport) {
            long rss = 0, threads = 0;
            ReadProcessStatus(rss, threads);
            std::printf("%.0f\t%ld\t%ld\t%d\n", elapsed, rss, threads, actions);
            std::fflush(stdout);
            nextReport +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(report));
        }
        if (elapsed >= minutes * 60) break;
        if (now >= nextAction) {
            // A third each: speed (back to X1 every other time), seek, switch.
            switch (rng() % 3) {
                case 0:
                    facade::SetSpeed(actions % 2 ? kNormalSpeed : static_cast<int>(rng() % 9));
                    break;
                case 1:
                    facade::SeekTo(static_cast<int>(rng() % 240));
                    break;
                default:
                    facade::PlayIndex(static_cast<int>(rng() % static_cast<unsigned>(count)));
                    facade::Play();
            }
            ++actions;
            nextAction +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(every));
        }
        UiMessage m;
        if (session.Notifier().Take(m, 50)) {
            // At the end of the playlist it starts again from the first recording.
            if (m.Id == msg::kPlayIdle) {
                facade::PlayIndex(0);
                facade::Play();
            }
            FreeMessagePayload(m);
        }
    }
    facade::Stop();
    return 0;
}

const CommandRegistrar kRegistrar{
    Command{"soak",
            "soak SOURCE [--minutes 30] [--every 3] [--report 10]",
            "play with speed changes, seeks and switches; print memory and threads over time",
            {"minutes", "every", "report"},
            RunSoak}};

}  // namespace
}  // namespace zr::cli
