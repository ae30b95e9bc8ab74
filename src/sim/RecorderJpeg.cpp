/*
 * Converts an encoder's JPEG into the recorder's frame form by walking its marker segments.
 * FromEncoded writes the fixed head first, keeps each segment before the scan except APPn, COM and
 * DHT, then appends everything from SOS to the end unchanged. The original SOI is never copied,
 * because the walk starts after it. HasHuffmanTables uses the same walk to look for DHT.
 */
#include "sim/RecorderJpeg.h"

namespace zr::sim {
namespace {

constexpr uint8_t kSoi = 0xD8, kSos = 0xDA, kDht = 0xC4, kCom = 0xFE;
constexpr uint8_t kApp0 = 0xE0, kApp15 = 0xEF;

constexpr uint8_t kRecorderHead[RecorderJpeg::kHeadSize] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
    0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};

// Calls visit(marker, segmentStart, segmentBytes) for every segment up to
// and including SOS; returns the offset of the SOS segment, or 0.
template <typename Visit>
size_t WalkSegments(const uint8_t* jpeg, size_t size, Visit visit) {
    // The walk returns 0 on a byte other than 0xFF where a marker should be, on a length under 2,
    // or on a segment that runs past the end. Callers treat 0 as not walkable, and it can never be
    // a real SOS offset because SOI sits at 0.
    if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != kSoi) return 0;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (jpeg[pos] != 0xFF) return 0;
        const uint8_t marker = jpeg[pos + 1];
        const size_t length = static_cast<size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (length < 2 || pos + 2 + length > size) return 0;
        visit(marker, pos, 2 + length);
        if (marker == kSos) return pos;
        pos += 2 + length;
    }
    return 0;
}

}  // namespace

const uint8_t* RecorderJpeg::Head() {
    return kRecorderHead;
}

bool RecorderJpeg::FromEncoded(const uint8_t* jpeg, size_t size, std::vector<uint8_t>& out) {
    out.assign(kRecorderHead, kRecorderHead + kHeadSize);
    const size_t sos = WalkSegments(jpeg, size, [&](uint8_t marker, size_t start, size_t bytes) {
        const bool dropped =
            marker == kDht || marker == kCom || (marker >= kApp0 && marker <= kApp15);
        if (!dropped && marker != kSos) out.insert(out.end(), jpeg + start, jpeg + start + bytes);
    });
    if (sos == 0) return false;
    // The entropy data is copied whole, since no segment header records its length.
    out.insert(out.end(), jpeg + sos, jpeg + size);  // scan header, entropy data, EOI
    return true;
}

bool RecorderJpeg::HasHuffmanTables(const uint8_t* jpeg, size_t size) {
    bool found = false;
    // found stays false on input that cannot be walked, and a DHT placed after SOS is never seen.
    WalkSegments(jpeg, size, [&](uint8_t marker, size_t, size_t) { found |= marker == kDht; });
    return found;
}

}  // namespace zr::sim
