/*
 * Tests TaskThread, a base templated on its derived class whose Start runs the derived Run on
 * another thread and whose Stop asks it to end and waits. Counter loops until StopRequested, or
 * ends after three steps when finishOnItsOwn is set. Waiter blocks in WaitUnlessStopped until a
 * Wake finds its predicate true or a stop arrives. Each derived destructor calls Stop so that the
 * thread ends before the members it reads are destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/TaskThread.h"

namespace zr {
namespace {

class Counter : public TaskThread<Counter> {
  public:
    ~Counter() override { Stop(); }
    std::atomic<int> steps{0};
    std::atomic<bool> finishOnItsOwn{false};

  protected:
    void Run(Counter*) override {
        while (!StopRequested()) {
            ++steps;
            // With finishOnItsOwn set, the body returns by itself after three steps. This lets
            // tests watch the thread end without calling Stop.
            if (finishOnItsOwn && steps >= 3) return;
            SleepMs(1);
        }
    }
};

TEST(TaskThread, StartRunsTheBodyAndStopWaitsForIt) {
    Counter c;
    ASSERT_TRUE(c.Start());
    EXPECT_TRUE(c.IsRunning());
    // The checks here expect RunState 1 while running and 2 after Stop.
    EXPECT_EQ(c.RunState(), 1);
    EXPECT_TRUE(c.Start());  // already running: true at once
    c.Stop();
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(c.RunState(), 2);
    const int after = c.steps;
    SleepMs(5);
    // No step is counted once Stop has returned, which shows Stop waited for the body.
    EXPECT_EQ(c.steps, after);
}

TEST(TaskThread, StopRightAfterStartNoWaitIsNotLost) {
    for (int i = 0; i < 50; ++i) {
        Counter c;
        ASSERT_TRUE(c.StartNoWait());
        // A Stop issued before the new thread may even have begun must still end it; the loop
        // repeats to catch timing-dependent misses.
        c.Stop();
        EXPECT_FALSE(c.IsRunning());
    }
}

TEST(TaskThread, ExitCallbackRunsWhenTheBodyEnds) {
    Counter c;
    std::atomic<int> calls{0};
    c.SetExitCallback([](void* arg) { ++*static_cast<std::atomic<int>*>(arg); }, &calls);
    c.finishOnItsOwn = true;
    ASSERT_TRUE(c.Start());
    while (c.IsRunning()) SleepMs(1);
    EXPECT_EQ(calls, 1);
    // A second Start after the body has ended runs it again, and the callback fires for that end
    // too.
    ASSERT_TRUE(c.Start());  // restartable
    c.Stop();
    EXPECT_EQ(calls, 2);
}

// A body that waits (far longer than any test runs) for a condition another
// thread makes true.
class Waiter : public TaskThread<Waiter> {
  public:
    ~Waiter() override { Stop(); }
    std::atomic<bool> ready{false};
    std::atomic<int> outcome{0};  // 1 saw the condition, 2 saw a stop
    using TaskThread<Waiter>::Wake;

  protected:
    void Run(Waiter*) override {
        // The 600000 timeout is far longer than any test, so the wait ends only on a wake with
        // ready true or on a stop. A true result means it stopped.
        const bool stopped = WaitUnlessStopped(600000, [this] { return ready.load(); });
        outcome = stopped ? 2 : 1;
    }
};

bool EndsWithin(const Waiter& w, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (w.IsRunning() && std::chrono::steady_clock::now() < until) SleepMs(1);
    return !w.IsRunning();
}

TEST(TaskThread, AWaitingBodyLooksAgainWhenWokenAndLeavesOnAStop) {
    Waiter woken;
    ASSERT_TRUE(woken.Start());
    woken.Wake();  // nothing changed: it goes on waiting
    SleepMs(20);
    EXPECT_TRUE(woken.IsRunning());
    woken.ready = true;
    woken.Wake();
    // Polls for up to 30 seconds instead of assuming the wake takes effect at once.
    EXPECT_TRUE(EndsWithin(woken, std::chrono::seconds(30)));
    EXPECT_EQ(woken.outcome, 1);

    Waiter stopped;
    ASSERT_TRUE(stopped.Start());
    stopped.Stop();
    // Stop waits for the body, so outcome is already set when it is read.
    EXPECT_EQ(stopped.outcome, 2);
}

}  // namespace
}  // namespace zr
