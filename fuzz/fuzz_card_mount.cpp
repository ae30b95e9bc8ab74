// Card mount and table walk: sector 0, the ZRFS boot sector at 128 MiB and
// the file-entry table with its lock map come from the input (pieces split
// by "#ZR#"); the image is mounted as a card, every recording window is
// opened and read at both ends, and the jobs' own table walk runs over it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PieceSplitter.h"
#include "jobs/CJobCard.h"
#include "platform/DiskTable.h"
#include "storage/QDiskFileIO.h"
#include "storage/QDiskSystem.h"
#include "storage/ZrfsLayout.h"

namespace {

constexpr uint64_t kImageBytes = 0x8000000ull + (32u << 20);

// The image is rewritten for every input: under $TMPDIR, which the campaign
// points at memory when it can, so the run is not a disk benchmark.
// Each fuzzing process has its own image and removes it when it ends.
const std::string& ImagePath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::atexit([] { ::unlink(ImagePath().c_str()); });
        return std::string(dir && *dir ? dir : "/tmp") + "/zr-fuzz-card-" +
               std::to_string(::getpid()) + ".img";
    }();
    return path;
}

uint32_t Le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Where the table lies for this boot sector (as the mount computes it), or 0.
uint64_t TableOffset(const uint8_t* boot, size_t size) {
    if (size < 40) return 0;
    const uint64_t reserved = Le(boot + 14, 2), fats = boot[16];
    const uint64_t fat = Le(boot + 22, 2) ? Le(boot + 22, 2) : Le(boot + 36, 4);
    const uint64_t offset = 0x8000000ull + (reserved + fats * fat) * 512;
    return offset + 8192 + 512 <= kImageBytes ? offset : 0;
}

void Place(int fd, uint64_t offset, const uint8_t* data, size_t size) {
    if (size && offset + size <= kImageBytes)
        (void)!::pwrite(fd, data, size, static_cast<off_t>(offset));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char letter = zr::DiskTable::Instance().RegisterSource(ImagePath());
    const auto pieces = zr::fuzz::SplitPieces(data, size, 4);
    {
        const int fd = ::open(ImagePath().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kImageBytes)) != 0) return 0;
        Place(fd, 0, pieces[0].first, std::min<size_t>(pieces[0].second, 1024));
        if (pieces.size() > 1)
            Place(fd, 0x8000000, pieces[1].first, std::min<size_t>(pieces[1].second, 512));
        const uint64_t table =
            pieces.size() > 1 ? TableOffset(pieces[1].first, pieces[1].second) : 0;
        if (pieces.size() > 2 && table)
            Place(fd, table, pieces[2].first, std::min<size_t>(pieces[2].second, 8192 + 512));
        // Recording heads: the same bytes at the start of the first slots.
        if (pieces.size() > 3 && table)
            for (uint64_t slot = 0; slot < 3; ++slot)
                Place(fd, table + (1 + slot * 4096) * 32768ull, pieces[3].first,
                      std::min<size_t>(pieces[3].second, 4096));
        ::close(fd);
    }
    if (!letter) return 0;
    zr::QDiskSystem card;
    if (card.Init(letter) == 0) {
        for (const auto& entry : card.GetEntryList()) {
            zr::QDiskFileIO window(&card);
            if (!window.Open(entry.Name(), "rb")) continue;
            uint8_t sector[512];
            (void)window.Read(sector, sizeof sector);
            const int64_t end = window.Seek(0, zr::FileIOInstance::kEnd);
            if (end >= 512) {
                window.Seek(end - 512, zr::FileIOInstance::kBegin);
                (void)window.Read(sector, sizeof sector);
            }
        }
        card.LoadFileEntry();
        card.CloseAll();
    }
    zr::CJobCard jobs;
    std::vector<zr::JobRecording> table;
    if (jobs.OpenPath(ImagePath()) == zr::CJobCard::kOk) jobs.ReadTable(table);
    return 0;
}
