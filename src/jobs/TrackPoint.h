#pragma once
// One valid GPS fix of an exported track (KML, GPX). Unlike the player's GPS
// list, a record without a fix ('V' or an unknown status) gives no point.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/GpsRecord.h"

namespace zr {

struct TrackPoint {
    double Latitude = 0;   // signed degrees, north positive
    double Longitude = 0;  // signed degrees, east positive
    double SpeedKmh = 0;
    double Direction = 0;      // degrees
    uint8_t DateTime[6] = {};  // year - 2000, month, day, hour, minute, second

    // False for a record without a fix: 'A' and 'C' are NMEA notation, 'B'
    // decimal, anything else has no position; false too for a position off
    // the earth (latitude beyond +-90, longitude beyond +-180).
    static bool FromRecord(const GpsRecord& record, TrackPoint& point);
    // The points of the whole 32-byte records of a GPS block, in order.
    static std::vector<TrackPoint> FromBlock(const uint8_t* data, size_t size);
    // Whether DateTime holds a real calendar date and time of day.
    bool HasTime() const;
};

}  // namespace zr
