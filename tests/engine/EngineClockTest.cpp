// The process's playback clock: a seek ends the playback's pacing sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/EngineClock.h"

namespace zr {
namespace {

// A sleep of a minute, woken (again and again, in case the first wake comes
// before it sleeps): it ends long before its time. Without the wake the
// test would take the whole minute and fail.
TEST(EngineClock, WakingTheSleepersEndsAPacingSleep) {
    EngineClock& clock = EngineClock::System();
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread sleeper([&] {
        clock.Sleep(60000);
        done.store(true);
    });
    while (!done.load()) {
        clock.WakeSleepers();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sleeper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace zr
