// Backup by group from a (cached) card image to a folder: throughput of the
// plain copy against `cp` of the same bytes, and the half-height conversion
// (decode, stamp, double height, re-encode) in frames per second. The card is
// recorded once by the simulator; each iteration runs the real job runner.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/RecordingCatalogue.h"
#include "jobs/CSourceBoxCtx.h"
#include "platform/DiskTable.h"
#include "sim/DemoMaker.h"
#include "storage/QDiskSystem.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Every job ends by posting msg::kJobDone; waiting for it times the job
// itself rather than the runner's 10 ms polling.

class BenchHost : public zr::JobHost {
  public:
    int disk = -1;
    std::string device;
    std::vector<zr::ZRFileInfo> list;
    std::mutex mutex;
    std::condition_variable ended;
    bool jobEnded = false;

    bool PostToUI(int message, intptr_t,
                  std::shared_ptr<const zr::MessagePayload> = nullptr) override {
        if (message == zr::msg::kJobDone) {
            std::lock_guard lock(mutex);
            jobEnded = true;
            ended.notify_all();
        }
        return true;
    }
    void WaitForJobEnd() {
        std::unique_lock lock(mutex);
        ended.wait_for(lock, std::chrono::minutes(10), [this] { return jobEnded; });
        jobEnded = false;
    }
    int CardDiskNumber() const override { return disk; }
    std::string DevicePath() const override { return device; }
    std::vector<zr::ZRFileInfo> PlayList() const override { return list; }
};

struct Card {
    zr::test::TempDir dir;
    BenchHost host;
    uint64_t frames = 0;

    Card(zr::sim::PictureKind kind, int recordings, uint32_t seconds) {
        std::vector<zr::sim::RecordingPlan> plans;
        std::array<uint8_t, 6> clock{24, 3, 15, 8, 30, 0};
        for (int i = 0; i < recordings; ++i) {
            auto p = zr::sim::RecordingPlan::ForKind(kind);
            p.seconds = seconds;
            p.startTime = clock;
            p.seed = 3 + i;
            plans.push_back(p);
            clock = zr::sim::RecordingPlan::AddSeconds(clock, seconds);
            frames += p.fps * seconds;
        }
        const std::string image = dir.File("card.img");
        zr::sim::DemoReport report;
        zr::sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report);
        zr::QDiskSystem card;
        card.Init(zr::DiskTable::Instance().RegisterSource(image));
        zr::RecordingCatalogue catalogue(&card);
        catalogue.SetKind(zr::RecordingCatalogue::kCard);
        catalogue.LoadFileList(std::string());
        host.list = catalogue.Entries();
        host.disk = card.PhysicalDiskNumber();
        host.device = image;
        card.CloseAll();
    }

    // Runs one backup of every recording into `folder`; returns bytes written.
    uint64_t Backup(const fs::path& folder) {
        zr::CSourceBoxCtx runner(host);
        zr::JobEntry e;
        e.Count = static_cast<uint32_t>(host.list.size());
        e.SetPath((folder / "bench").string());
        runner.SetJob(&e, 1, zr::AVI_EVENT_RECORD_BY_GROUP, 0);
        runner.Start();
        host.WaitForJobEnd();
        runner.Stop(10000);
        uint64_t bytes = 0;
        for (const auto& f : runner.OutputFiles()) bytes += fs::file_size(f);
        return bytes;
    }
};

void BM_BackupCopy(benchmark::State& state) {
    static Card card(zr::sim::PictureKind::Hd720, 6, 10);
    uint64_t bytes = 0;
    for (auto _ : state) {
        zr::test::TempDir out;
        bytes = card.Backup(out.Path());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_BackupCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// `cp` of files of the same size as the backup, as the yardstick.
void BM_CpSameBytes(benchmark::State& state) {
    static Card card(zr::sim::PictureKind::Hd720, 6, 10);
    zr::test::TempDir source;
    const uint64_t bytes = card.Backup(source.Path());
    for (auto _ : state) {
        zr::test::TempDir out;
        const std::string command =
            "cp " + source.Path().string() + "/*.avi " + out.Path().string() + "/";
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_CpSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Backup and cp in turns, so that both see the same machine: the share of
// cp's throughput the backup reaches (the goal is at least 0.8).
void BM_BackupAgainstCp(benchmark::State& state) {
    static Card card(zr::sim::PictureKind::Hd720, 6, 10);
    zr::test::TempDir source;
    card.Backup(source.Path());
    using Clock = std::chrono::steady_clock;
    double backupMs = 0, cpMs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            zr::test::TempDir out;
            card.Backup(out.Path());
        }
        backupMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        start = Clock::now();
        {
            zr::test::TempDir out;
            const std::string command =
                "cp " + source.Path().string() + "/*.avi " + out.Path().string() + "/";
            if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
        }
        cpMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["backup_ms"] = backupMs / static_cast<double>(state.iterations());
    state.counters["cp_ms"] = cpMs / static_cast<double>(state.iterations());
    state.counters["share_of_cp"] = backupMs > 0 ? cpMs / backupMs : 0;
}
BENCHMARK(BM_BackupAgainstCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_BackupHalfHeight(benchmark::State& state) {
    static Card card(zr::sim::PictureKind::HalfHeightNtsc, 2, 5);
    for (auto _ : state) {
        zr::test::TempDir out;
        card.Backup(out.Path());
    }
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(card.frames * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BackupHalfHeight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
