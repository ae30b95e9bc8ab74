// Opening a card on a slow reader: mount and catalogue a card of 256
// recordings with every device request (an open of the device node, which a
// removable disk answers with a media check, or a read) taking 1 ms (a USB
// reader's round trip), and count the requests.
//
// The reader is modelled with a command queue of a given depth: at most that
// many requests are served at once, the rest wait for a free place. Depth 1
// is a reader on the bulk-only transport (one command at a time, as most USB
// card readers are); depth 8 one whose requests queue (UAS, or a reader built
// into the machine), where requests from several threads overlap.
//
// Timed: from the open to the finished list (closing the card is not part of
// it); mount_ms is the part until the mount returns (password check, boot
// records, table), before the catalogue reads a slot.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/DiskTable.h"
#include "platform/FaultInjection.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "sim/DemoMaker.h"
#include "support/TempDir.h"

namespace zr {
namespace {

constexpr int kRecordings = 256;

// A device that serves `depth` requests at a time, each for `latency`, in
// the order they arrive. The device keeps its own time: a request finishes
// `latency` after it got a place, however late the host's thread wakes up
// to see it (an I/O completion wakes its thread at once, a timer may not),
// so the model adds no time the device would not take.
class QueuedReader {
  public:
    using Clock = std::chrono::steady_clock;

    QueuedReader(int depth, std::chrono::microseconds latency)
        : m_placeFreeAt(static_cast<size_t>(depth), Clock::time_point{}), m_latency(latency) {}

    void Serve(FaultInjection::Op op) {
        (op == FaultInjection::Op::Read ? m_reads : m_opens).fetch_add(1);
        Clock::time_point done;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto place = std::min_element(m_placeFreeAt.begin(), m_placeFreeAt.end());
            done = std::max(Clock::now(), *place) + m_latency;
            *place = done;
        }
        std::this_thread::sleep_until(done);
    }
    void Reset() {
        m_reads.store(0);
        m_opens.store(0);
    }
    int Reads() const { return m_reads.load(); }
    int Opens() const { return m_opens.load(); }

  private:
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_placeFreeAt;  // when each place is free again
    const std::chrono::microseconds m_latency;
    std::atomic<int> m_reads{0};
    std::atomic<int> m_opens{0};
};

double MsSince(QueuedReader::Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(QueuedReader::Clock::now() - from).count();
}

void BM_OpenCardOf256RecordingsAt1MsPerRequest(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    test::TempDir dir;
    const std::string image = dir.File("card.img");
    const auto plans =
        sim::RecordingPlan::Series(sim::PictureKind::HalfHeightNtsc, kRecordings, 1, 8);
    sim::DemoReport report;
    if (!sim::DemoMaker::MakeCard(image, 34ull << 30, plans, report)) {
        state.SkipWithError(report.error.c_str());
        return;
    }
    const char letter = DiskTable::Instance().RegisterSource(image);
    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    facade::CreatePlayer(c);
    QueuedReader reader(depth, std::chrono::milliseconds(1));
    // Timers of this thread and the ones it starts (the catalogue's readers)
    // wake on time, as a thread waiting for an I/O completion does.
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    int listed = 0;
    double mountMs = 0;
    for (auto _ : state) {
        reader.Reset();
        ScopedFault slow([&](FaultInjection::Op op, const std::string& path, uint64_t) {
            if (path == image) reader.Serve(op);
            return 0;
        });
        const auto start = QueuedReader::Clock::now();
        facade::OpenCard(std::string(1, letter) + ":", "");
        mountMs += MsSince(start);
        facade::SetSourceKind(2);
        listed = facade::LoadFileList(std::string());
        // The open ends with the list; closing is not part of it.
        state.PauseTiming();
        facade::CloseCard();
        state.ResumeTiming();
    }
    if (slack > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
    state.counters["mount_ms"] = mountMs / static_cast<double>(state.iterations());
    state.counters["requests"] = reader.Reads() + reader.Opens();
    state.counters["reads"] = reader.Reads();
    state.counters["opens"] = reader.Opens();
    state.counters["recordings"] = listed;
    state.counters["queue_depth"] = depth;
    facade::DestroyController(c);
}
BENCHMARK(BM_OpenCardOf256RecordingsAt1MsPerRequest)
    ->ArgName("queue_depth")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace zr

BENCHMARK_MAIN();
