/*
 * Converts the recorder's packed 32-byte GPS records into GPSPoint values. Each record is copied
 * out of the block, and its Status picks NMEA or decimal decoding. The result is written into one
 * carried point, which is then appended, so any field a record does not set keeps the previous
 * record's value.
 */
#include "container/GpsConversion.h"

#include <cmath>
#include <cstring>

namespace zr {
namespace {

constexpr double kKnotsToKmh = 1.852;

double Fraction(uint32_t fraction, uint8_t digits) {
    // The digit count scales the stored fraction: fraction 5 with 2 digits gives 0.05.
    return fraction / std::pow(10.0, digits);
}

double Speed(const GpsRecord& r) {
    return r.SpeedInteger + Fraction(r.SpeedFraction, r.SpeedDigits);
}

bool Negative(char hemisphere) {
    return hemisphere == 'S' || hemisphere == 'W';
}

}  // namespace

double NmeaDegrees(uint16_t integer, uint16_t fraction, uint8_t digits, char hemisphere) {
    // Integer division splits degrees from minutes: 2501 with fraction 98 and 2 digits gives 25 +
    // (1 + 0.98) / 60 = 25.033.
    const double degrees = integer / 100 + ((integer % 100) + Fraction(fraction, digits)) / 60.0;
    return hemisphere == 'N' || hemisphere == 'E' ? degrees : -degrees;
}

double DecimalValue(uint16_t integer, uint16_t fraction, uint8_t digits) {
    return integer + Fraction(fraction, digits);
}

void ConvertGpsRecord(const GpsRecord& r, GPSPoint& p) {
    switch (r.Status) {
        case kGpsNmea:
        case kGpsMixed:
            p.Latitude = NmeaDegrees(r.LatInteger, r.LatFraction, r.LatDigits, r.LatHemisphere);
            p.Longitude = NmeaDegrees(r.LonInteger, r.LonFraction, r.LonDigits, r.LonHemisphere);
            // Only status 'A' stores knots; 10 knots becomes 18.52 km/h, while 'C' already holds
            // km/h.
            p.Speed = r.Status == kGpsNmea ? Speed(r) * kKnotsToKmh : Speed(r);
            break;
        case kGpsDecimal: {
            const double lat = DecimalValue(r.LatInteger, r.LatFraction, r.LatDigits);
            const double lon = DecimalValue(r.LonInteger, r.LonFraction, r.LonDigits);
            p.Latitude = Negative(r.LatHemisphere) ? -lat : lat;
            p.Longitude = Negative(r.LonHemisphere) ? -lon : lon;
            p.Speed = Speed(r);
            break;
        }
        case kGpsNoFix:
            // Position, speed and direction stay as the previous record left them; only the frame
            // and Valid change.
            p.FrameNumber = r.FrameNumber;
            p.Valid = 0;
            return;
        default:
            return;  // unknown status: the previous point's values stand
    }
    // Reached only for the three valid statuses.
    p.FrameNumber = r.FrameNumber;
    p.Valid = 1;
    p.Direction = r.Direction;
}

void AppendGpsPoints(const uint8_t* data, uint32_t size, std::vector<GPSPoint>& points,
                     GPSPoint& carry) {
    if (!data) return;
    // Whole records only: a size of 70 gives 2 records, and the 6 bytes left over are dropped.
    const uint32_t count = size / kGpsRecordSize;
    points.reserve(points.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        GpsRecord record;
        // The record is copied into a local rather than read through a pointer into the byte
        // buffer, whose records may sit at any alignment.
        std::memcpy(&record, data + i * kGpsRecordSize, sizeof record);
        ConvertGpsRecord(record, carry);
        points.push_back(carry);
    }
}

std::vector<GPSPoint> ConvertGpsBlock(const uint8_t* data, uint32_t size) {
    std::vector<GPSPoint> points;
    // The carried point starts default-constructed, so leading records of unknown status append
    // zeroed, invalid points.
    GPSPoint carry;
    AppendGpsPoints(data, size, points, carry);
    return points;
}

}  // namespace zr
