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
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// A device that serves `depth` requests at a time, each for `latency`.
class QueuedReader {
  public:
    QueuedReader(int depth, std::chrono::microseconds latency)
        : m_free(depth), m_latency(latency) {}

    void Serve(FaultInjection::Op op) {
        (op == FaultInjection::Op::Read ? m_reads : m_opens).fetch_add(1);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_free > 0; });
            --m_free;
        }
        std::this_thread::sleep_for(m_latency);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_free;
        }
        m_changed.notify_one();
    }
    void Reset() {
        m_reads.store(0);
        m_opens.store(0);
    }
    int Reads() const { return m_reads.load(); }
    int Opens() const { return m_opens.load(); }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_free;
    const std::chrono::microseconds m_latency;
    std::atomic<int> m_reads{0};
    std::atomic<int> m_opens{0};
};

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
    int listed = 0;
    for (auto _ : state) {
        reader.Reset();
        ScopedFault slow([&](FaultInjection::Op op, const std::string& path, uint64_t) {
            if (path == image) reader.Serve(op);
            return 0;
        });
        facade::OpenCard(std::string(1, letter) + ":", "");
        facade::SetSourceKind(2);
        listed = facade::LoadFileList(std::string());
        facade::CloseCard();
    }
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
