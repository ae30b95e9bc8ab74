// The firmware file checks: size, the body and whole sums, the area the
// image asks for and where its last piece would end. The input is placed
// into an image of a size taken from its first bytes, at the places the
// checks look (start, the body check word, the area probe).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/CFirmwareImage.h"

using zr::CFirmwareImage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t pick = 0;
    std::memcpy(&pick, data, 4);
    // Sizes around the limits, as well as any size (most are refused).
    const size_t sizes[] = {CFirmwareImage::kMinSize - 1,
                            CFirmwareImage::kMinSize,
                            CFirmwareImage::kAreaProbeOffset + 3,
                            CFirmwareImage::kAreaProbeOffset + 4,
                            CFirmwareImage::kMaxSize,
                            CFirmwareImage::kMaxSize + 1,
                            static_cast<size_t>(pick % (9u << 20))};
    const size_t length = sizes[(pick >> 24) % (sizeof sizes / sizeof sizes[0])];
    std::vector<uint8_t> image(length, 0);
    const size_t places[] = {0, CFirmwareImage::kCheckOffset, CFirmwareImage::kAreaProbeOffset};
    size_t from = 4;
    for (size_t place : places) {
        const size_t n = std::min<size_t>((size - from) / 3 + 1, size - from);
        if (place < length && n > 0)
            std::memcpy(&image[place], data + from, std::min(n, length - place));
        from += n;
        if (from >= size) break;
    }
    const uint32_t body = CFirmwareImage::BodySum(image);
    (void)CFirmwareImage::WholeSum(image);
    (void)CFirmwareImage::IsValid(image.data(), image.size(), body);
    (void)CFirmwareImage::IsValid(image.data(), image.size(), body ^ 1);
    const uint64_t area = CFirmwareImage::AutomaticArea(image.data(), image.size());
    (void)CFirmwareImage::WrittenEnd(area, image.size());
    (void)CFirmwareImage::BuildHeader(CFirmwareImage::WholeSum(image), image.size());
    return 0;
}
