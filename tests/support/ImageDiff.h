#pragma once
// Byte-discipline checks on sparse card images: copy an image keeping its
// holes, put marker data where nothing may change, and list the byte ranges
// in which two images differ (reading only their allocated extents).
#include <cstdint>
#include <string>
#include <vector>

namespace zr::test {

struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;  // one past the last byte
};

bool CopySparse(const std::string& from, const std::string& to);
// Writes 512 bytes of a non-zero pattern at each offset.
bool PutMarkers(const std::string& path, const std::vector<uint64_t>& offsets);
// Sector-granular ranges where the two images (of equal size) differ.
std::vector<ByteRange> ChangedRanges(const std::string& before, const std::string& after);
// The changed ranges not covered by any allowed range, as text ("" when none).
std::string OutsideAllowed(const std::vector<ByteRange>& changed,
                           const std::vector<ByteRange>& allowed);
// Ranges of a file that hold data (not holes).
std::vector<ByteRange> DataExtents(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t offset, size_t size);
// The first 512-byte sector at or after `from` that starts with `magic`
// (holes skipped); -1 when there is none.
int64_t FirstSectorStartingWith(const std::string& path, uint64_t from, const std::string& magic);

}  // namespace zr::test
