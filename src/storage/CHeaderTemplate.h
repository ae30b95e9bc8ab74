#pragma once
// The 96-sector image written at the start of a card by the format: a FAT16
// boot sector labelled "ZRFSFATDISK", two empty FATs and a root directory
// holding only the volume label. The PC sees this small volume; the program
// copy goes into it.
#include <cstdint>
#include <vector>

namespace zr {

class CHeaderTemplate {
  public:
    static constexpr uint32_t kSize = 49152;
    // The volume's own size: its clusters end where firmware area A begins.
    static constexpr uint32_t kVolumeSectors = 245760;

    static std::vector<uint8_t> Build();
};

}  // namespace zr
