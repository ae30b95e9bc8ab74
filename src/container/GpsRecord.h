#pragma once
// The recorder's GPS record (one per fix, 32 bytes) and the converted point
// that the player's GPS lists, map and KML export use.
#include <cstdint>

namespace zr {

#pragma pack(push, 1)
struct GpsRecord {
    uint16_t FrameNumber;  // video frame of the fix within the recording
    char Status;           // kGpsNmea, kGpsDecimal, kGpsMixed or kGpsNoFix
    uint16_t LatInteger;   // NMEA: degrees x 100 + whole minutes; decimal: whole degrees
    uint16_t LatFraction;  // NMEA: fraction of the minute; decimal: fraction of the degree
    uint8_t LatDigits;     // digits in LatFraction
    char LatHemisphere;    // 'N' or 'S'
    uint16_t LonInteger;
    uint16_t LonFraction;
    uint8_t LonDigits;
    char LonHemisphere;     // 'E' or 'W'
    uint16_t SpeedInteger;  // knots for kGpsNmea, km/h otherwise
    uint8_t SpeedFraction;
    uint8_t SpeedDigits;
    uint16_t Direction;  // heading in degrees
    uint8_t Unused1[2];
    uint8_t DateTime[6];  // year - 2000, month, day, hour, minute, second
    uint8_t Unused2[3];
};
#pragma pack(pop)
static_assert(sizeof(GpsRecord) == 32);

constexpr uint32_t kGpsRecordSize = 32;
constexpr char kGpsNmea = 'A';     // valid, NMEA position, speed in knots
constexpr char kGpsDecimal = 'B';  // valid, decimal degrees, speed in km/h
constexpr char kGpsMixed = 'C';    // valid, NMEA position, speed in km/h
constexpr char kGpsNoFix = 'V';

// One converted fix. Not a disk record: naturally aligned.
struct GPSPoint {
    int32_t FrameNumber = 0;
    uint8_t Valid = 0;
    double Latitude = 0;   // signed degrees, north positive
    double Longitude = 0;  // signed degrees, east positive
    double Speed = 0;      // km/h
    double Direction = 0;
};

}  // namespace zr
