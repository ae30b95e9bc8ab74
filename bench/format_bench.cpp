// Formatting a 32 GiB card image: the format writes the reserved areas, the
// FATs, the slot table and one sector per slot, never the slots themselves.
// Counters: bytes the image holds afterwards (what was written) and the slot
// count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/DiskTable.h"
#include "storage/CDiskSystem.h"
#include "storage/CHeaderTemplate.h"

namespace {

constexpr uint64_t kCardBytes = uint64_t{32} << 30;

std::string ImagePath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("zurizo-format-bench-" + std::to_string(::getpid()) + ".img"))
                                        .string();
    return path;
}

// A fresh, empty sparse image of the card's size.
bool ResetImage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::ftruncate(fd, static_cast<off_t>(kCardBytes)) == 0;
    ::close(fd);
    return ok;
}

uint64_t AllocatedBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

void FormatCard(benchmark::State& state, bool copyProgram) {
    const std::string path = ImagePath();
    if (!ResetImage(path)) {
        state.SkipWithError("cannot create the image");
        return;
    }
    const char letter = zr::DiskTable::Instance().RegisterSource(path);
    const auto header = zr::CHeaderTemplate::Build();
    uint64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetImage(path);
        state.ResumeTiming();
        zr::CDiskSystem disk;
        if (!copyProgram) disk.SetProgramPath("");
        int32_t code = -1;
        if (!disk.Format(zr::CDiskSystem::DriveRoot(letter), header.data(),
                         static_cast<uint32_t>(header.size()), nullptr, nullptr, code)) {
            state.SkipWithError("format failed");
            break;
        }
        written = AllocatedBytes(path);
    }
    state.counters["written_MiB"] = static_cast<double>(written) / (1 << 20);
    std::filesystem::remove(path);
}

void BM_Format32GiB(benchmark::State& state) {
    FormatCard(state, false);
}
void BM_Format32GiBWithProgramCopy(benchmark::State& state) {
    FormatCard(state, true);
}

BENCHMARK(BM_Format32GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Format32GiBWithProgramCopy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
