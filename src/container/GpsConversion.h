#pragma once
// Turns the recorder's GPS records into points: signed decimal degrees and
// km/h, from NMEA (degrees x 100 + minutes) or decimal notation.
#include <cstdint>
#include <vector>

#include "container/GpsRecord.h"

namespace zr {

// NMEA value: floor(a / 100) + ((a mod 100) + f / 10^n) / 60, negative
// unless the hemisphere is 'N' or 'E'.
double NmeaDegrees(uint16_t integer, uint16_t fraction, uint8_t digits, char hemisphere);
// Decimal value: a + f / 10^n.
double DecimalValue(uint16_t integer, uint16_t fraction, uint8_t digits);

// Fills `point` from one record. The point carries over from the previous
// record: a 'V' record sets only FrameNumber and Valid, and a record of an
// unknown status leaves the point as it was.
void ConvertGpsRecord(const GpsRecord& record, GPSPoint& point);

// Appends one point per whole 32-byte record of a GPS block (a remainder is
// ignored). `carry` is the point being filled, reused from record to record.
void AppendGpsPoints(const uint8_t* data, uint32_t size, std::vector<GPSPoint>& points,
                     GPSPoint& carry);
std::vector<GPSPoint> ConvertGpsBlock(const uint8_t* data, uint32_t size);

}  // namespace zr
