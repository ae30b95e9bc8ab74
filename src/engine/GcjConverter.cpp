/*
 * Shifts a WGS-84 position into GCJ-02. A point outside a fixed latitude/longitude rectangle comes
 * back unchanged. Inside it, two polynomial-plus-sine series give a shift from the point's offset
 * to (35, 105), and FromWgs84 scales that shift into degrees using the ellipsoid's radii at the
 * input latitude.
 */
#include "engine/GcjConverter.h"

#include <cmath>

namespace zr {

namespace {

constexpr double kPi = 3.14159265358979324;
constexpr double kAxis = 6378245.0;  // Krasovsky 1940 ellipsoid
constexpr double kEccentricitySquared = 0.00669342162296594323;

// x is longitude minus 105 and y is latitude minus 35, as FromWgs84 passes them; LongitudeShift
// takes the same pair.
double LatitudeShift(double x, double y) {
    double r =
        -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double LongitudeShift(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

}  // namespace

bool GcjConverter::OutsideChina(double latitude, double longitude) {
    // A plain rectangle test with strict comparisons, so a point exactly on an edge counts as
    // inside and is shifted.
    return longitude < 72.004 || longitude > 137.8347 || latitude < 0.8293 || latitude > 55.8271;
}

LatLng GcjConverter::FromWgs84(double latitude, double longitude) {
    if (OutsideChina(latitude, longitude)) return {latitude, longitude};
    double dLat = LatitudeShift(longitude - 105.0, latitude - 35.0);
    double dLng = LongitudeShift(longitude - 105.0, latitude - 35.0);
    const double radLat = latitude / 180.0 * kPi;
    double magic = std::sin(radLat);
    // magic = 1 − e²·sin²(latitude), which both radii below are built from.
    magic = 1 - kEccentricitySquared * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Divides by the meridian radius a(1−e²)/magic^1.5, times π/180, so the shift becomes degrees
    // of latitude.
    dLat = (dLat * 180.0) / ((kAxis * (1 - kEccentricitySquared)) / (magic * sqrtMagic) * kPi);
    // The parallel radius a/√magic·cos(latitude) shrinks with latitude, so the same shift is more
    // degrees of longitude further north.
    dLng = (dLng * 180.0) / (kAxis / sqrtMagic * std::cos(radLat) * kPi);
    return {latitude + dLat, longitude + dLng};
}

}  // namespace zr
