#pragma once
// Writes snapshot JPEG files: the recorder's frame with the Huffman tables it
// lacks (plain), an encoder's output as it is, or the frame with an Exif GPS
// block in front.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

struct ExifGpsValues {
    double latitude = 0;   // signed degrees, north positive
    double longitude = 0;  // signed degrees, east positive
    double speed = 0;      // km/h
};

class CJpegWriter {
  public:
    // The DHT segment with the four standard tables of ITU-T T.81 Annex K.3.
    static const std::vector<uint8_t>& StandardDht();
    // SOI + APP0 JFIF 1.1 (20 bytes) + the standard DHT: 440 bytes.
    static std::vector<uint8_t> PlainHeader();

    // True when a DHT segment comes before the scan.
    static bool HasHuffmanTables(const uint8_t* data, size_t size);
    // Where the frame's coding segments start: after SOI and the APPn and
    // comment segments that follow it (the recorder's APP0, an encoder's
    // comment). 0 when data is not a JPEG.
    static size_t PayloadOffset(const uint8_t* data, size_t size);

    // The file forms; true on success. Failures are reported on stderr.
    static bool SaveJPEG(const uint8_t* data, size_t size, const std::string& path);
    static bool SaveJPEG2(const uint8_t* data, size_t size, const std::string& path);
    static bool SaveJPEGExif(const uint8_t* data, size_t size, const ExifGpsValues& gps,
                             const std::string& path);

    // The bytes the writers produce (for tests and for callers that keep them).
    static std::vector<uint8_t> PlainBytes(const uint8_t* data, size_t size);
    static std::vector<uint8_t> ExifBytes(const uint8_t* data, size_t size,
                                          const ExifGpsValues& gps);

  private:
    static bool WriteFile(const std::vector<uint8_t>& bytes, const std::string& path,
                          const char* who);
};

}  // namespace zr
