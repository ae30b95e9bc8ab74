// Catalogue load of a card image (ZURIZO_BENCH_CARD, e.g. one made with
// `zurizo-cli make-demo-card IMG --size 40G --recordings 256 --seconds 1`):
// mount once, then time LoadFileList over every slot (headers and indexes).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/RecordingCatalogue.h"
#include "platform/DiskTable.h"
#include "storage/QDiskSystem.h"

static void BM_CardCatalogueLoad(benchmark::State& state) {
    const char* image = std::getenv("ZURIZO_BENCH_CARD");
    if (!image) {
        state.SkipWithError("set ZURIZO_BENCH_CARD to a card image");
        return;
    }
    const char letter = zr::DiskTable::Instance().RegisterSource(image);
    zr::QDiskSystem& card = zr::QDiskSystem::Instance();
    if (!letter || card.Init(letter) != 0) {
        state.SkipWithError("the image does not mount");
        return;
    }
    zr::RecordingCatalogue catalogue(&card);
    catalogue.SetKind(zr::RecordingCatalogue::kCard);
    int count = 0;
    for (auto _ : state) {
        count = catalogue.LoadFileList(std::string());
        benchmark::DoNotOptimize(count);
    }
    state.counters["recordings"] = count;
    card.CloseAll();
}
BENCHMARK(BM_CardCatalogueLoad)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
