/*
 * Produces the copy of the header volume that PC FAT tools are given. KernelCappedSectors
 * recomputes the sector count from the boot sector's own geometry. CopyHeaderVolumeAsKernelSeesIt
 * copies only the allocated extents of the first kHeaderVolumeBytes, then rewrites sector 0 with
 * that count in TotSec32.
 */
#include "support/HeaderVolumeCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zr::test {
namespace {

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16;
}

constexpr uint64_t kHeaderVolumeBytes = 0x7800000;  // up to firmware area A

}  // namespace

uint32_t KernelCappedSectors(const uint8_t* s) {
    const uint32_t perCluster = s[13];
    const uint32_t fatSectors = Le16(s + 22);
    // The data area starts after the reserved sectors, the FATs and the root directory: for the
    // card's sector 0 that is 1 + 2 * 30 + 32 = 93.
    const uint32_t dataStart = Le16(s + 14) + s[16] * fatSectors + (Le16(s + 17) * 32 + 511) / 512;
    const uint32_t total = Le16(s + 19) != 0 ? Le16(s + 19) : Le32(s + 32);
    // A zero cluster size, or a total smaller than the metadata, returns the stored total
    // unchanged.
    if (perCluster == 0 || total < dataStart) return total;
    const uint32_t fatClusters = fatSectors * 512 / 2;  // FAT16 entries
    // 30 FAT sectors hold 7680 entries, which leaves 7678 clusters after the two reserved ones;
    // the capped count is 93 + 7678 * 32 = 245789 sectors.
    const uint32_t clusters = std::min((total - dataStart) / perCluster, fatClusters - 2);
    return dataStart + clusters * perCluster;
}

bool CopyHeaderVolumeAsKernelSeesIt(const std::string& image, const std::string& copy) {
    const int in = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    uint8_t boot[512];
    ok = ok && ::pread(in, boot, sizeof boot, 0) == static_cast<ssize_t>(sizeof boot) &&
         std::memcmp(boot + 54, "FAT16", 5) == 0;
    const uint32_t capped = ok ? KernelCappedSectors(boot) : 0;
    ok = ok && ::ftruncate(out, static_cast<off_t>(uint64_t{capped} * 512)) == 0;
    std::vector<uint8_t> buffer(1 << 20);
    // Only the allocated parts: the volume is mostly holes.
    for (off_t at = 0; ok && at < static_cast<off_t>(kHeaderVolumeBytes);) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        // SEEK_DATA fails once no data follows at, and that ends the walk.
        if (data < 0 || data >= static_cast<off_t>(kHeaderVolumeBytes)) break;
        const off_t hole = std::min<off_t>(::lseek(in, data, SEEK_HOLE), kHeaderVolumeBytes);
        for (off_t p = data; ok && p < hole;) {
            const size_t n = static_cast<size_t>(std::min<off_t>(hole - p, buffer.size()));
            ok = ::pread(in, buffer.data(), n, p) == static_cast<ssize_t>(n) &&
                 ::pwrite(out, buffer.data(), n, p) == static_cast<ssize_t>(n);
            p += static_cast<off_t>(n);
        }
        at = hole;
    }
    if (ok) {
        // The boot sector is written after the extent copy, so the copied original of sector 0
        // cannot overwrite the capped count.
        std::memcpy(boot + 32, &capped, 4);  // little-endian host
        ok = ::pwrite(out, boot, sizeof boot, 0) == static_cast<ssize_t>(sizeof boot);
    }
    ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

}  // namespace zr::test
