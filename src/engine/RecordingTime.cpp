/*
 * Checks six-byte recorder start times, turns valid ones into local seconds since 1970 (-1
 * otherwise, which TimeInRecording passes on), and maps nanosecond presentation times to whole
 * seconds.
 */
#include "engine/RecordingTime.h"

#include <ctime>

namespace zr {

bool IsRecorderDate(const uint8_t bytes[6]) {
    static constexpr uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = 2000 + bytes[0];
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (bytes[0] > 99 || bytes[1] < 1 || bytes[1] > 12 || bytes[2] < 1) return false;
    // kDays holds 29 for February and this drops it to 28 outside leap years, so year byte 24
    // (2024) allows 29 February and 23 does not.
    const int days = bytes[1] == 2 && !leap ? 28 : kDays[bytes[1] - 1];
    return bytes[2] <= days && bytes[3] <= 23 && bytes[4] <= 59 && bytes[5] <= 59;
}

int64_t TimeInRecording(int64_t startSeconds, int64_t second) {
    return startSeconds < 0 ? -1 : startSeconds + second;
}

int64_t LocalTimeFromBytes(const uint8_t bytes[6]) {
    if (!IsRecorderDate(bytes)) return -1;
    std::tm t{};
    // tm_year counts from 1900, hence the year byte plus 100; tm_isdst of -1 leaves daylight
    // saving to mktime.
    t.tm_year = bytes[0] + 100;
    t.tm_mon = bytes[1] - 1;
    t.tm_mday = bytes[2];
    t.tm_hour = bytes[3];
    t.tm_min = bytes[4];
    t.tm_sec = bytes[5];
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

int64_t FrameSecond(int64_t pts, int32_t frameRate) {
    constexpr int64_t kNs = 1000000000;
    if (frameRate <= 0 || pts < 0) return pts / kNs;
    // The 128-bit product cannot overflow, and adding half a second rounds to the nearest frame:
    // at 30 fps, 999990000 ns gives 29.9997 + 0.5, so 30 frames, second 1.
    const __int128 scaled = static_cast<__int128>(pts) * frameRate + kNs / 2;
    const int64_t frames = static_cast<int64_t>(scaled / kNs);
    return frames / frameRate;
}

std::string FormatLocalTime(int64_t seconds, const char* format) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return "";
    char text[64];
    // The callers' formats are checked where they are written (the format
    // attribute on the declaration); here it is passed on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const size_t n = std::strftime(text, sizeof text, format, &local);
#pragma GCC diagnostic pop
    // strftime returns 0 when the text does not fit in 64 bytes, so the result is then empty.
    return std::string(text, n);
}

}  // namespace zr
