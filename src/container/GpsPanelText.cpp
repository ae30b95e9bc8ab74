/*
 * Builds the GPS panel's texts from one frame's state. FormatGpsPanel zeroes the values of a frame
 * without a fix, then each formatter writes its field through a 64-byte printf buffer. A
 * coordinate of exactly 0 prints "-", and speed prints its dash only when position and speed are
 * all 0.
 */
#include "container/GpsPanelText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace zr {
namespace {

__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts anything longer than 63 characters and always ends the text.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

int CompassIndex(double headingDegrees) {
    // NaN fails both comparisons and shows N as well.
    if (!(headingDegrees >= 0 && headingDegrees < 360)) return 0;
    // For example, 100 degrees gives floor(2.22) = 2, which is E, and 359.9 gives 7, which is NW.
    return static_cast<int>(std::floor(headingDegrees / 45));
}

const char* CompassPointName(int index) {
    static const char* const kNames[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Any index outside 0..7, including the -1 of a frame without a fix, names "N".
    return index >= 0 && index < 8 ? kNames[index] : kNames[0];
}

double KmhToMph(double kmh) {
    return kmh * kMphPerKmh;
}

std::string FormatLongitude(double longitude) {
    if (longitude == 0) return "-";
    // West is stored negative; the letter already says so.
    return longitude > 0 ? Printf("%.4f E      ", longitude)
                         : Printf("%.4f W      ", std::fabs(longitude));
}

std::string FormatLatitude(double latitude) {
    if (latitude == 0) return "-";
    return latitude > 0 ? Printf("%.4f N        ", latitude)
                        : Printf("%.4f S        ", std::fabs(latitude));
}

std::string FormatSpeed(double speedKmh, bool mph) {
    return Printf("%3.1f                   ", mph ? KmhToMph(speedKmh) : speedKmh);
}

GpsPanelTexts FormatGpsPanel(bool valid, double latitude, double longitude, double speedKmh,
                             double heading, bool mph) {
    // Zeroing all three values makes longitude and latitude print "-", and the speed test below
    // then prints its dash as well.
    if (!valid) latitude = longitude = speedKmh = 0;
    GpsPanelTexts t;
    t.longitude = FormatLongitude(longitude);
    t.latitude = FormatLatitude(latitude);
    t.speed =
        latitude == 0 && longitude == 0 && speedKmh == 0 ? "    -    " : FormatSpeed(speedKmh, mph);
    // -1 tells the panel to show no compass picture.
    t.compass = valid ? CompassIndex(heading) : -1;
    return t;
}

}  // namespace zr
