#pragma once
// The card's PC-visible header volume as a PC's FAT driver sees it. Its boot
// sector counts the whole card in TotSec32, but its two FATs of 30 sectors
// address only 7680 clusters; the Linux kernel caps the cluster count at what
// the FATs address (total_clusters = min(total_clusters, fat_clusters - 2)).
// PC tools such as mtools take TotSec32 as it stands, so they are given a
// copy of the volume whose TotSec32 is capped the same way.
#include <cstdint>
#include <string>

namespace zr::test {

// TotSec32 after the kernel's cap, for a FAT16 boot sector.
uint32_t KernelCappedSectors(const uint8_t* bootSector);
// Copies the header volume (the first 120 MiB) of a card image with
// TotSec32 capped; false when the image has no FAT16 boot sector.
bool CopyHeaderVolumeAsKernelSeesIt(const std::string& image, const std::string& copy);

}  // namespace zr::test
