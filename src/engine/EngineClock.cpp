/*
 * Provides the clock behind EngineClock::System. Time comes from TickCountMs. Pacing sleeps wait
 * on a condition variable that WakeSleepers ends early by bumping a wake counter, while polls
 * sleep plainly so a wake never cuts them short.
 */
#include "engine/EngineClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace zr {
namespace {

class SystemClock : public EngineClock {
  public:
    int64_t NowMs() override { return static_cast<int64_t>(TickCountMs()); }
    void Sleep(unsigned ms) override {
        if (ms == 0) {
            std::this_thread::yield();
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // Comparing against the counter taken here lets only a wake that comes after the sleep
        // begins end it, and spurious wake-ups are ignored.
        const uint64_t wakes = m_wakes;
        m_woken.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_wakes != wakes; });
    }
    void WakeSleepers() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_wakes;
        }
        m_woken.notify_all();
    }
    void Poll(unsigned ms) override { Wait(ms); }

  private:
    std::mutex m_mutex;  // pairs a wake with the sleeps it ends
    std::condition_variable m_woken;
    uint64_t m_wakes = 0;

    static void Wait(unsigned ms) {
        if (ms == 0)
            std::this_thread::yield();
        else
            SleepMs(ms);
    }
};

}  // namespace

EngineClock& EngineClock::System() {
    static SystemClock clock;
    return clock;
}

}  // namespace zr
