// The reader on a card slot. The input holds up to four pieces separated by
// "#ZR#": the slot's head (from offset 0), then the sectors of the GPS, the
// G-sensor and the IQ block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AviFieldMutator.h"
#include "ReaderExercise.h"
#include "SparseSlotFile.h"
#include "container/CardAviLayout.h"
#include "container/ZRCardAVICodec.h"

namespace {

// Each pass builds a slot of 0x8000000 bytes (128 MiB) that may be read for at most 4 << 20 bytes
// (4 MiB), and both values go to SparseSlotFile.
constexpr uint64_t kSlotSize = 0x8000000;
constexpr uint64_t kReadBudget = 4u << 20;

std::vector<std::pair<const uint8_t*, size_t>> Split(const uint8_t* data, size_t size) {
    std::vector<std::pair<const uint8_t*, size_t>> pieces;
    size_t start = 0;
    // Stops after three separators, so there are at most four pieces, one per entry of offsets,
    // and later separators stay inside the last piece. Skipping three more bytes steps past a
    // whole separator: "ab#ZR#cd" gives "ab" and "cd". Input without a separator is one piece.
    for (size_t i = 0; i + 4 <= size && pieces.size() < 3; ++i) {
        if (std::memcmp(data + i, "#ZR#", 4) == 0) {
            pieces.emplace_back(data + start, i - start);
            start = i + 4;
            i += 3;
        }
    }
    pieces.emplace_back(data + start, size - start);
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zr::cardavi;
    const uint64_t offsets[4] = {0, kGpsBlockOffset, kGSensorBlockOffset, kIqBlockOffset};
    const auto pieces = Split(data, size);
    for (bool parse : {true, false}) {
        zr::fuzz::SparseSlotFile slot(kSlotSize, kReadBudget);
        for (size_t i = 0; i < pieces.size(); ++i)
            slot.Place(offsets[i], pieces[i].first, pieces[i].second);
        zr::ZRCardAVICodec codec(&slot);
        if (codec.Open("PICT0001AVI", parse) != 0) continue;
        zr::fuzz::ExerciseVendorData(codec);
        // The second argument is the last byte times 7, so 0x10 gives 112. An input of one byte or
        // none gives 0.
        zr::fuzz::ExerciseStreams(codec, size > 1 ? data[size - 1] * 7u : 0u);
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    return zr::fuzz::MutateAviFields(data, size, maxSize, seed);
}
