#pragma once
// The playback clock and the engine's sleeps. Pacing sleeps (the playback
// loop waiting for a frame's due time) and polls (a thread waiting for
// another) are told apart so that tests can run the clock virtually.
#include <cstdint>

namespace zr {

class EngineClock {
  public:
    virtual ~EngineClock() = default;
    // Milliseconds of a steady clock.
    virtual int64_t NowMs() = 0;
    // Sleeps on the playback clock: presentation is paced by it.
    virtual void Sleep(unsigned ms) = 0;
    // Waits for another thread; the playback clock does not matter.
    virtual void Poll(unsigned ms) = 0;

    // The process's steady clock.
    static EngineClock& System();
};

}  // namespace zr
