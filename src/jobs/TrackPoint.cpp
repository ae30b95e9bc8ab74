/*
 * Turns the raw GPS records of a block into TrackPoints for the track exports. FromBlock copies
 * each whole record out of the byte buffer and hands it to FromRecord. FromRecord decodes position
 * and speed by the record's status, rejects positions off the earth, and only then copies
 * direction and time. HasTime is a separate check on a finished point, since a fix can carry bytes
 * that are no date.
 */
#include "jobs/TrackPoint.h"

#include <cstring>

#include "container/GpsConversion.h"

namespace zr {
namespace {

// Knot speeds are multiplied by this: 10 knots gives 18.52 km/h.
constexpr double kKmhPerKnot = 1.852;

bool IsSouthOrWest(char hemisphere) {
    return hemisphere == 'S' || hemisphere == 'W';
}

}  // namespace

bool TrackPoint::FromRecord(const GpsRecord& r, TrackPoint& point) {
    const double speed = DecimalValue(r.SpeedInteger, r.SpeedFraction, r.SpeedDigits);
    switch (r.Status) {
        case kGpsNmea:
        case kGpsMixed:
            point.Latitude = NmeaDegrees(r.LatInteger, r.LatFraction, r.LatDigits, r.LatHemisphere);
            point.Longitude =
                NmeaDegrees(r.LonInteger, r.LonFraction, r.LonDigits, r.LonHemisphere);
            // Only kGpsNmea speeds are in knots and converted; kGpsMixed speeds are already km/h,
            // as in the decimal form.
            point.SpeedKmh = r.Status == kGpsNmea ? speed * kKmhPerKnot : speed;
            break;
        case kGpsDecimal:
            point.Latitude = DecimalValue(r.LatInteger, r.LatFraction, r.LatDigits);
            point.Longitude = DecimalValue(r.LonInteger, r.LonFraction, r.LonDigits);
            // The decimal form stores unsigned magnitudes and the hemisphere letter gives the
            // sign, so 12.5 with 'W' becomes -12.5.
            if (IsSouthOrWest(r.LatHemisphere)) point.Latitude = -point.Latitude;
            if (IsSouthOrWest(r.LonHemisphere)) point.Longitude = -point.Longitude;
            point.SpeedKmh = speed;
            break;
        default:
            return false;
    }
    // Garbage blocks decode to latitudes like -21953: no place on earth.
    if (!(point.Latitude >= -90 && point.Latitude <= 90 && point.Longitude >= -180 &&
          point.Longitude <= 180))
        return false;
    // Direction and time are set only after the range check, so on a false return point may
    // already hold a position and must not be used.
    point.Direction = r.Direction;
    std::memcpy(point.DateTime, r.DateTime, sizeof point.DateTime);
    return true;
}

std::vector<TrackPoint> TrackPoint::FromBlock(const uint8_t* data, size_t size) {
    std::vector<TrackPoint> points;
    // Only whole records are decoded, and null data gives none: with 32-byte records, a 100-byte
    // block yields three records and its last 4 bytes are ignored.
    for (size_t at = 0; data && at + kGpsRecordSize <= size; at += kGpsRecordSize) {
        GpsRecord record;
        // Copied into a local record rather than read in place, since the buffer offset need not
        // suit GpsRecord's alignment.
        std::memcpy(&record, data + at, sizeof record);
        TrackPoint point;
        if (FromRecord(record, point)) points.push_back(point);
    }
    return points;
}

bool TrackPoint::HasTime() const {
    static constexpr uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const uint8_t month = DateTime[1], day = DateTime[2];
    // A month of 0 or above 12 is rejected before kDays is indexed; February allows 29 here and
    // the leap test below narrows it.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    const bool leap = DateTime[0] % 4 == 0;  // years 2000..2255
    // For example, a year byte of 23 with 29 February fails, and 24 passes.
    if (month == 2 && day == 29 && !leap) return false;
    return DateTime[3] < 24 && DateTime[4] < 60 && DateTime[5] < 60;
}

}  // namespace zr
