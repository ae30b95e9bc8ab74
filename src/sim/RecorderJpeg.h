#pragma once
// The recorder's form of a Motion-JPEG frame: SOI, a 16-byte APP0 JFIF
// segment (so the frame's first 20 bytes are always the same), then the
// quantisation tables, the frame header and the scan, but no Huffman tables:
// the recorder's encoder always uses the standard tables, and players put
// them back in (or decode with them by default).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zr::sim {

class RecorderJpeg {
  public:
    static constexpr size_t kHeadSize = 20;  // SOI + APP0 JFIF

    // Rewrites an encoder's JPEG into the recorder's form: drops APPn, COM
    // and DHT segments and puts the fixed head in front. False when the
    // input is not a baseline JPEG this can walk.
    static bool FromEncoded(const uint8_t* jpeg, size_t size, std::vector<uint8_t>& out);
    // Whether a JPEG carries a DHT segment before its scan.
    static bool HasHuffmanTables(const uint8_t* jpeg, size_t size);
    // The fixed 20-byte head of every recorder frame.
    static const uint8_t* Head();
};

}  // namespace zr::sim
