#pragma once
// A whole file as bytes and the little-endian fields and four-character tags
// read from it, for tests that check a written file's layout byte by byte.
#include <cstdint>
#include <string>
#include <vector>

namespace zr::test {

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

uint16_t U16(const std::vector<uint8_t>& b, uint64_t at);
uint32_t U32(const std::vector<uint8_t>& b, uint64_t at);
uint64_t U64(const std::vector<uint8_t>& b, uint64_t at);
// The four characters at `at` (a chunk id or list type).
std::string Tag(const std::vector<uint8_t>& b, uint64_t at);

}  // namespace zr::test
