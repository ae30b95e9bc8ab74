#include "support/FileBytes.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zr::test {
namespace {

// Copies `size` bytes at `at`; a read past the end is a fault of the test's
// layout arithmetic and throws, which fails the test instead of reading wild.
void CopyOut(const std::vector<uint8_t>& b, uint64_t at, void* out, size_t size) {
    if (at > b.size() || b.size() - at < size) throw std::out_of_range("read past the file's end");
    std::memcpy(out, b.data() + at, size);
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint16_t U16(const std::vector<uint8_t>& b, uint64_t at) {
    uint16_t v = 0;
    CopyOut(b, at, &v, sizeof v);
    return v;
}

uint32_t U32(const std::vector<uint8_t>& b, uint64_t at) {
    uint32_t v = 0;
    CopyOut(b, at, &v, sizeof v);
    return v;
}

uint64_t U64(const std::vector<uint8_t>& b, uint64_t at) {
    uint64_t v = 0;
    CopyOut(b, at, &v, sizeof v);
    return v;
}

std::string Tag(const std::vector<uint8_t>& b, uint64_t at) {
    char tag[4];
    CopyOut(b, at, tag, sizeof tag);
    return std::string(tag, sizeof tag);
}

}  // namespace zr::test
