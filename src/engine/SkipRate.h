#pragma once
// How many frames the reader skips so that fast playback keeps up: from the
// read rate measured over the last twenty scaled seconds and the frames still
// queued, either a fixed skip after every frame (reads far too slow) or one
// skip every few frames (reads a little too slow).
#include <array>

namespace zr {

class SkipRate {
  public:
    static constexpr int kWindow = 20;
    // Below this many queued seconds the measured rate is lowered, so the
    // reader skips sooner while the queue runs dry.
    static constexpr double kLowQueueSeconds = 8;
    static constexpr double kLowestRate = 10;

    // A recording of another frame rate or size: the window starts full of
    // that rate (nothing to skip).
    void NewFormat(int fps);
    // A new recording: no skip until the first measurement.
    void ClearSkips();
    // One measurement: frames read per scaled second, and the seconds of
    // frames queued at the rate the playback takes them.
    void Measure(double framesPerSecond, double queuedSeconds);
    // Frames to skip before the next read, after a frame was stored. At fast
    // speeds a skip every few frames counts down here.
    int AfterStored(bool fast);

    int SkipN() const { return m_skipN; }
    int SkipEvery() const { return m_skipEvery; }
    double WindowAverage() const;

  private:
    int m_fps = 1;
    std::array<double, kWindow> m_window{};
    int m_position = 0;
    int m_skipN = 0;
    int m_skipEvery = 0;
    int m_countdown = 0;
};

}  // namespace zr
