#pragma once
// The texts of the GPS information panel beside the picture: longitude,
// latitude and speed as the panel writes them, the compass point of the
// heading and the speed in miles per hour. The trailing blanks are part of
// the texts (they cover a longer previous text where the panel is drawn).
#include <string>

namespace zr {

inline constexpr double kMphPerKmh = 0.6214;

// Compass picture 0..7 (N, NE, E, SE, S, SW, W, NW) of a heading in degrees:
// floor(heading / 45) from 0 up to 360; N for anything outside.
int CompassIndex(double headingDegrees);
// "N", "NE", ... of a compass index ("N" outside 0..7).
const char* CompassPointName(int index);

double KmhToMph(double kmh);

// "121.5000 E      ", "121.5000 W      " (west of Greenwich: the magnitude
// and W), "-" at 0.
std::string FormatLongitude(double longitude);
// "25.0330 N        ", "33.8600 S        ", "-" at 0.
std::string FormatLatitude(double latitude);
// "%3.1f" of the speed in the chosen unit with the format's blanks.
std::string FormatSpeed(double speedKmh, bool mph);

struct GpsPanelTexts {
    std::string longitude;
    std::string latitude;
    std::string speed;
    int compass = -1;  // compass picture 0..7; -1 without a fix (no heading)
};

// The panel for one frame's GPS state. A frame without a fix shows as
// position and speed 0; with position and speed all 0 the speed is
// "    -    ".
GpsPanelTexts FormatGpsPanel(bool valid, double latitude, double longitude, double speedKmh,
                             double heading, bool mph);

}  // namespace zr
