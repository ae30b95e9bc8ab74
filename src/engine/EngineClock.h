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
    // Sleeps on the playback clock: presentation is paced by it. Ends
    // early when WakeSleepers is called meanwhile.
    virtual void Sleep(unsigned ms) = 0;
    // Ends the pacing sleeps under way: something the playback must see at
    // once (a seek) has come.
    virtual void WakeSleepers() = 0;
    // Waits for another thread; the playback clock does not matter.
    virtual void Poll(unsigned ms) = 0;

    // The process's steady clock.
    static EngineClock& System();
};

}  // namespace zr
