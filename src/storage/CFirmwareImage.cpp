/*
 * Computes the firmware word sums, loads a firmware file within the size limits, checks an image's
 * validity, picks its default area and builds the 512-byte header. FirmwareSum does all the
 * summing; WholeSum applies it to the whole image and BodySum to the body range. IsValid compares
 * a body sum supplied by the caller against the stored check word, and BuildHeader records the
 * whole sum.
 */
#include "storage/CFirmwareImage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "storage/ZrfsLayout.h"

namespace zr {

uint32_t CFirmwareImage::FirmwareSum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    size_t i = 0;
    // Each byte pair is read as a little-endian word, and the 32-bit sum wraps on overflow; the
    // bytes 01 02 03 give 0x0201 + 0x0003 = 0x0204.
    for (; i + 1 < size; i += 2) sum += zrfs::Le16(data + i);
    if (i < size) sum += data[i];
    return sum;
}

uint32_t CFirmwareImage::WholeSum(const std::vector<uint8_t>& image) {
    return FirmwareSum(image.data(), image.size());
}

uint32_t CFirmwareImage::BodySum(const std::vector<uint8_t>& image) {
    // An image no longer than the body offset has no body and sums to 0; a shorter body is clipped
    // to the bytes the image holds.
    if (image.size() <= kBodyOffset) return 0;
    return FirmwareSum(image.data() + kBodyOffset, std::min(kBodySize, image.size() - kBodyOffset));
}

int32_t CFirmwareImage::LoadFile(const std::string& path, std::vector<uint8_t>& image) {
    // A folder opens as a stream whose size means nothing: it cannot be read.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return -1;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return -1;
    const std::streamoff size = in.tellg();
    if (size < 0) return -1;
    // The size is checked before the resize, so a file outside the limits never causes an
    // allocation.
    if (!SizeAllowed(static_cast<size_t>(size))) return -5;
    image.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(image.data()), size)) return -1;
    return 0;
}

bool CFirmwareImage::IsValid(const uint8_t* image, size_t length, uint32_t bodySum) {
    // An image that starts with the boot-loader tag passes without any sum check.
    if (length >= 6 && std::memcmp(image, "ZRBOOT", 6) == 0) return true;
    // The check word sits in the four bytes just before the body, at 4092..4095.
    return length >= kCheckOffset + 4 && zrfs::Le32(image + kCheckOffset) == bodySum;
}

uint64_t CFirmwareImage::AutomaticArea(const uint8_t* image, size_t length) {
    uint8_t probe[4] = {};
    // Probe bytes past the end of a short image stay zero, so an image that ends before the probe
    // offset goes to area B.
    if (length > kAreaProbeOffset)
        std::memcpy(probe, image + kAreaProbeOffset,
                    std::min<size_t>(4, length - kAreaProbeOffset));
    return zrfs::Le32(probe) != 0 ? zrfs::kFirmwareAreaA : zrfs::kFirmwareAreaB;
}

std::array<uint8_t, CFirmwareImage::kHeaderSize> CFirmwareImage::BuildHeader(uint32_t wholeSum,
                                                                             size_t length) {
    std::array<uint8_t, kHeaderSize> header{};
    zrfs::PutLe32(header.data(), wholeSum);
    // The length is rounded up to whole 512-byte sectors; for example, 700001 bytes is recorded as
    // 1368 sectors, which is 700416 bytes.
    zrfs::PutLe32(header.data() + 4, static_cast<uint32_t>((length + 511) / 512 * 512));
    return header;
}

}  // namespace zr
