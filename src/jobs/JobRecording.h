#pragma once
// One recording of the job runner's play list: where its slot lies on the
// card and the recording header the catalogue built for it.
#include <cstdint>
#include <string>

#include "container/ZRAVIHeader.h"

namespace zr {

struct JobRecording {
    std::string Name;        // the slot's 8.3 name, e.g. "PICT0001AVI"
    uint32_t SlotIndex = 0;  // index in the card's list of recordings and lock map
    uint32_t FirstCluster = 0;
    uint64_t SlotBase = 0;  // device offset of the recording's first byte
    bool Located = false;   // false: the name is not in the card's table
    ZRAVIHeader Header{};   // "0040" form, with slot index and lock flags
};

}  // namespace zr
