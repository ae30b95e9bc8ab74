#pragma once
// An auto-reset event: Set wakes one waiter (or lets the next Wait pass).
#include <condition_variable>
#include <mutex>

namespace zr {

class SyncEvent {
  public:
    explicit SyncEvent(bool signalled = false) : m_signalled(signalled) {}
    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    void Set();
    void Reset();
    void Wait();
    // False when ms passed without the event.
    bool WaitFor(unsigned ms);

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled;
};

}  // namespace zr
