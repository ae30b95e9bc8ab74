#pragma once
// Start times of recordings: six bytes (year - 2000, month 1..12, day, hour,
// minute, second) of local time, as seconds since 1970.
#include <cstdint>
#include <string>

namespace zr {

// Local time with daylight saving decided by the platform; -1 when the bytes
// are not a time.
int64_t LocalTimeFromBytes(const uint8_t bytes[6]);
// "YYYY-MM-DD HH:MM:SS" (or another strftime format) of local time.
std::string FormatLocalTime(int64_t seconds, const char* format = "%Y-%m-%d %H:%M:%S");

}  // namespace zr
