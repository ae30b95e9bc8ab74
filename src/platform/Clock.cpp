/*
 * Millisecond timing on a steady clock, which a change of the wall-clock time doesn't disturb, and
 * a plain sleep.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace zr {

uint64_t TickCountMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace zr
