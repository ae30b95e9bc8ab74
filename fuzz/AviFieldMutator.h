#pragma once
// Structure-aware mutation for the recording readers: besides libFuzzer's
// byte mutations, set one of the fields a damaged or made-up recording gets
// wrong (chunk and list sizes, main header, stream formats, index entries,
// the card form's fixed offsets) to a value that breaks naive arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace zr::fuzz {

inline uint32_t InterestingValue(std::minstd_rand& rng) {
    static constexpr uint32_t kValues[] = {
        0,          1,          2,         3,          4,          7,          8,
        15,         16,         0x7F,      0x80,       0xFF,       0x100,      0x1FF,
        0x200,      0xFFFF,     0x10000,   0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFF8,
        0xFFFFFFFC, 0xFFFFFFFF, 0x8000000, 0x7FF8000,  0x7FFFFFF};
    if (rng() % 4 == 0) return static_cast<uint32_t>(rng());
    return kValues[rng() % (sizeof kValues / sizeof kValues[0])];
}

// Offsets of 32-bit fields worth changing: the size after every known
// fourcc, the words of the main header, stream headers and formats, index
// entries, and the card form's fixed places.
inline std::vector<size_t> FieldOffsets(const uint8_t* data, size_t size) {
    static const char* kTags[] = {"RIFF", "LIST", "avih", "strh", "strf", "strd", "movi", "idx1",
                                  "00dc", "00db", "01wb", "JUNK", "zrh1", "gps1", "gsrh", "gsr1",
                                  "iqdh", "iqd1", "USR1", "ZRGI", "ZRGS", "ZRIQ", "dmlh"};
    std::vector<size_t> out;
    for (size_t i = 0; i + 8 <= size; ++i) {
        for (const char* tag : kTags) {
            if (std::memcmp(data + i, tag, 4) != 0) continue;
            out.push_back(i + 4);  // the size word (or a list's first word)
            // Words of the chunk's content: headers, formats, index entries.
            const size_t words = std::strcmp(tag, "idx1") == 0 ? 64 : 14;
            for (size_t w = 0; w < words && i + 8 + 4 * w + 4 <= size; ++w)
                out.push_back(i + 8 + 4 * w);
        }
    }
    // The card form's fixed offsets.
    for (size_t at : {32u, 48u, 64u, 68u, 132u, 140u, 172u, 176u, 180u, 440u, 442u, 444u, 504u})
        if (at + 4 <= size) out.push_back(at);
    return out;
}

inline size_t MutateAviFields(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::minstd_rand rng(seed);
    if (size < 8 || rng() % 3 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    const std::vector<size_t> fields = FieldOffsets(data, size);
    if (fields.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    const int changes = 1 + static_cast<int>(rng() % 2);
    for (int c = 0; c < changes; ++c) {
        const size_t at = fields[rng() % fields.size()];
        uint32_t value = InterestingValue(rng);
        if (rng() % 4 == 0) {  // nudge the current value instead
            uint32_t old = 0;
            std::memcpy(&old, data + at, 4);
            value = old + static_cast<uint32_t>(static_cast<int32_t>(rng() % 33) - 16);
        }
        std::memcpy(data + at, &value, 4);
    }
    return size;
}

}  // namespace zr::fuzz
