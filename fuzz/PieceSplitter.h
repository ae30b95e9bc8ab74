#pragma once
// Splits a fuzz input into pieces at the separator "#ZR#" (at most `max`).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace zr::fuzz {

inline std::vector<std::pair<const uint8_t*, size_t>> SplitPieces(const uint8_t* data, size_t size,
                                                                  size_t max) {
    std::vector<std::pair<const uint8_t*, size_t>> pieces;
    size_t start = 0;
    for (size_t i = 0; i + 4 <= size && pieces.size() + 1 < max; ++i) {
        if (std::memcmp(data + i, "#ZR#", 4) == 0) {
            pieces.emplace_back(data + start, i - start);
            start = i + 4;
            i += 3;
        }
    }
    pieces.emplace_back(data + start, size - start);
    return pieces;
}

}  // namespace zr::fuzz
