#include "engine/EngineClock.h"

#include <thread>

#include "platform/Clock.h"

namespace zr {
namespace {

class SystemClock : public EngineClock {
  public:
    int64_t NowMs() override { return static_cast<int64_t>(TickCountMs()); }
    void Sleep(unsigned ms) override { Wait(ms); }
    void Poll(unsigned ms) override { Wait(ms); }

  private:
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
