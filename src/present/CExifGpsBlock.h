#pragma once
// The Exif APP1 segment of a snapshot, built with libexif: a GPS IFD with
// the version, latitude and longitude (whole degrees, minutes and seconds of
// the magnitude, with N/S and E/W references) and the speed in km/h.
#include <cstdint>
#include <vector>

namespace zr {

struct ExifGpsValues;

class CExifGpsBlock {
  public:
    // The whole segment: FF E1, length, "Exif\0\0", TIFF data. Empty when
    // libexif fails.
    static std::vector<uint8_t> Build(const ExifGpsValues& gps);

    // Degrees, minutes and seconds of a coordinate's magnitude, truncated.
    static void ToDms(double value, uint32_t& degrees, uint32_t& minutes, uint32_t& seconds);
};

}  // namespace zr
