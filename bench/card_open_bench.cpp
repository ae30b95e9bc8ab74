// Opening a card on a slow reader: mount and catalogue a card of 256
// recordings with every device request taking 1 ms longer (a USB reader's
// round trip), and count the requests.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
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

void BM_OpenCardOf256RecordingsAt1MsPerRequest(benchmark::State& state) {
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
    std::atomic<int> requests{0};
    int listed = 0;
    for (auto _ : state) {
        requests.store(0);
        ScopedFault slow([&](FaultInjection::Op, const std::string& path, uint64_t) {
            if (path == image) {
                ++requests;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        });
        facade::OpenCard(std::string(1, letter) + ":", "");
        facade::SetSourceKind(2);
        listed = facade::LoadFileList(std::string());
        facade::CloseCard();
    }
    state.counters["requests"] = requests.load();
    state.counters["recordings"] = listed;
    facade::DestroyController(c);
}
BENCHMARK(BM_OpenCardOf256RecordingsAt1MsPerRequest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace zr

BENCHMARK_MAIN();
