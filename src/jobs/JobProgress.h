#pragma once
// A job's progress in percent. The job names its whole work in units of its
// own choosing (recordings, frames, groups) and reports what it finished;
// a percent is reported only when it grew, so the user interface gets at
// most 101 notices however fine the units are. Used by the job's thread only.
#include <cstdint>

namespace zr {

class JobProgress {
  public:
    static constexpr int kNone = -1;

    // Starts over with `total` units to do (0: the work has no parts; it is
    // complete at its first step). Returns 0, the first percent to report.
    int Begin(uint64_t total);
    // Adds `units` done. The new percent when it grew, else kNone.
    int Advance(uint64_t units = 1);
    // Sets the units done; never goes back. The new percent when it grew,
    // else kNone.
    int Reach(uint64_t done);
    // The last percent reported.
    int Percent() const { return m_percent; }

  private:
    uint64_t m_total = 0;
    uint64_t m_done = 0;
    int m_percent = 0;
};

}  // namespace zr
