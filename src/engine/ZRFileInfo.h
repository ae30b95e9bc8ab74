#pragma once
// A catalogue entry (one recording) and a playlist entry.
#include <cstdint>
#include <string>

#include "container/ZRAVIHeader.h"

namespace zr {

struct ZRFileInfo {
    ZRAVIHeader Header{};  // the recording header as the catalogue adjusted it
    std::string Path;      // path, or the card file name, that opens the recording
    uint64_t Size = 0;     // as the loading operation lists it

    bool Locked() const { return (Header.LockFlags & kHeaderLockedBits) != 0; }
};

struct ListFileInfo {
    std::string Path;
    uint64_t Size = 0;
};

}  // namespace zr
