#pragma once
// Start times of recordings: six bytes (year - 2000, month 1..12, day, hour,
// minute, second) of local time, as seconds since 1970.
#include <cstdint>
#include <string>

namespace zr {

// Whether the bytes are a date and time the recorder's clock can hold: a
// two-digit year (2000-2099), a real day of a real month, 00:00:00-23:59:59.
// Anything else is damage, never to be rolled over into another date.
bool IsRecorderDate(const uint8_t bytes[6]);
// Local time with daylight saving decided by the platform; -1 when the bytes
// are not a time.
int64_t LocalTimeFromBytes(const uint8_t bytes[6]);
// The whole second of a frame after the recording's start: its presentation
// time rounded to the nearest frame at the recording's whole frame rate, then
// divided by the rate. At "30" fps a frame lasts 33333 us, so frame 30n has
// Pts = n x 0.99999 s, and it is second n, as the backup (which counts
// frames) stamps it. Without a rate: the Pts's whole seconds.
int64_t FrameSecond(int64_t pts, int32_t frameRate);
// The local time `second` seconds into a recording that started at
// `startSeconds`; -1 (unknown) when the start is unknown, so that no made-up
// date is stamped on its pictures.
int64_t TimeInRecording(int64_t startSeconds, int64_t second);

// "YYYY-MM-DD HH:MM:SS" (or another strftime format) of local time.
std::string FormatLocalTime(int64_t seconds, const char* format = "%Y-%m-%d %H:%M:%S")
    __attribute__((format(strftime, 2, 0)));

}  // namespace zr
