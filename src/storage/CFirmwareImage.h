#pragma once
// Recorder firmware files: size limits, the 16-bit word sums, the validity
// rule, and where and how an image is laid onto the card (a 512-byte header,
// then the image in 102400-byte pieces).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

class CFirmwareImage {
  public:
    static constexpr size_t kMinSize = 655360;
    static constexpr size_t kMaxSize = 8388096;
    static constexpr size_t kBodyOffset = 4096;
    static constexpr size_t kBodySize = 651264;
    static constexpr size_t kCheckOffset = 4092;
    static constexpr size_t kAreaProbeOffset = 688632;
    static constexpr uint32_t kPieceSize = 102400;
    static constexpr uint32_t kHeaderSize = 512;

    // Sum of the little-endian 16-bit words of the range; an odd last byte
    // counts as a word with a zero high byte.
    static uint32_t FirmwareSum(const uint8_t* data, size_t size);
    static uint32_t WholeSum(const std::vector<uint8_t>& image);
    static uint32_t BodySum(const std::vector<uint8_t>& image);
    static bool SizeAllowed(size_t size) { return size >= kMinSize && size <= kMaxSize; }
    // Reads a firmware file: 0, -5 when its size is outside the limits, -1
    // when it cannot be read.
    static int32_t LoadFile(const std::string& path, std::vector<uint8_t>& image);

    // The stored check word equals the body sum, or the image is a boot loader.
    static bool IsValid(const uint8_t* image, size_t length, uint32_t bodySum);
    // Device offset of the area the image goes to when none is asked for.
    static uint64_t AutomaticArea(const uint8_t* image, size_t length);
    // Pieces written: the last one padded, plus one of zeros when the image
    // fills its last piece exactly.
    static uint64_t PieceCount(size_t length) { return length / kPieceSize + 1; }
    // One past the last byte written for an image placed at areaStart.
    static uint64_t WrittenEnd(uint64_t areaStart, size_t length) {
        return areaStart + kHeaderSize + PieceCount(length) * kPieceSize;
    }
    static std::array<uint8_t, kHeaderSize> BuildHeader(uint32_t wholeSum, size_t length);
};

}  // namespace zr
