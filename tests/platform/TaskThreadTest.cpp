#include <gtest/gtest.h>

#include <atomic>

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
            if (finishOnItsOwn && steps >= 3) return;
            SleepMs(1);
        }
    }
};

TEST(TaskThread, StartRunsTheBodyAndStopWaitsForIt) {
    Counter c;
    ASSERT_TRUE(c.Start());
    EXPECT_TRUE(c.IsRunning());
    EXPECT_EQ(c.RunState(), 1);
    EXPECT_TRUE(c.Start());  // already running: true at once
    c.Stop();
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(c.RunState(), 2);
    const int after = c.steps;
    SleepMs(5);
    EXPECT_EQ(c.steps, after);
}

TEST(TaskThread, StopRightAfterStartNoWaitIsNotLost) {
    for (int i = 0; i < 50; ++i) {
        Counter c;
        ASSERT_TRUE(c.StartNoWait());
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
    ASSERT_TRUE(c.Start());  // restartable
    c.Stop();
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace zr
