#pragma once
// Keeps the GPS state of the video frames in step with the recording's GPS
// points: every presented frame takes the last point at or before it, and a
// seek moves the cursor to the first point at or after the new position.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/GpsRecord.h"

namespace zr {

// GPS state of one frame as presentation receives it.
struct GpsFrameState {
    enum : int32_t { kUnchanged = 0, kFix = 1, kNoFix = 2 };
    int32_t State = kUnchanged;
    double Latitude = 0;
    double Longitude = 0;
    double Speed = 0;
    double Direction = 0;
};

class GpsFrameLookup {
  public:
    // Frames more than this past the last point have no fix.
    static constexpr int32_t kStaleFrames = 60;

    // Replaces the points (one recording's); the cursor goes to the first.
    void Reset(std::vector<GPSPoint> points);
    const std::vector<GPSPoint>& Points() const { return m_points; }
    size_t Cursor() const { return m_cursor; }

    // State of a frame handed to presentation.
    GpsFrameState ForFrame(int32_t frameNumber);
    // After a seek to `frameNumber`: false (nothing to do) when that is the
    // frame presented last; otherwise moves the cursor and fills `state`.
    bool AfterSeek(int32_t frameNumber, GpsFrameState& state);

  private:
    static void Take(const GPSPoint& point, GpsFrameState& state);

    std::vector<GPSPoint> m_points;
    size_t m_cursor = 0;
    int64_t m_lastFrame = -1;
};

}  // namespace zr
