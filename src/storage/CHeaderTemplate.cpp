#include "storage/CHeaderTemplate.h"

#include <cstring>

#include "storage/ZrfsLayout.h"

namespace zr {

std::vector<uint8_t> CHeaderTemplate::Build() {
    using zrfs::PutLe16;
    using zrfs::PutLe32;
    std::vector<uint8_t> t(kSize, 0);
    uint8_t* b = t.data();
    b[0] = 0xEB;
    b[1] = 0x3C;
    b[2] = 0x90;
    std::memcpy(b + 3, "MARDOVEK", 8);
    PutLe16(b + 11, 512);  // bytes per sector
    b[13] = 32;            // sectors per cluster
    PutLe16(b + 14, 4);    // reserved sectors
    b[16] = 2;             // FATs
    PutLe16(b + 17, 512);  // root entries
    b[21] = 0xF8;
    PutLe16(b + 22, 30);  // sectors per FAT
    PutLe16(b + 24, 63);
    PutLe16(b + 26, 255);
    PutLe32(b + 32, kVolumeSectors);
    b[38] = 0x29;
    std::memcpy(b + 43, "ZRFSFATDISK", 11);
    std::memcpy(b + 54, "FAT16   ", 8);
    PutLe16(b + 510, zrfs::kBootSignature);
    for (uint32_t fat : {2048u, 17408u}) PutLe32(b + fat, 0xFFFFFFF8);
    std::memcpy(b + 32768, "RI_VODA    ", 11);
    b[32768 + 11] = 0x08;  // volume label entry
    return t;
}

}  // namespace zr
