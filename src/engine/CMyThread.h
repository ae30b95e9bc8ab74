#pragma once
// Base of the presentation and source contexts: one thread running Run while
// the running flag is set. Stop clears the flag and waits for the thread.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zr {

class CMyThread {
  public:
    CMyThread() = default;
    virtual ~CMyThread();
    CMyThread(const CMyThread&) = delete;
    CMyThread& operator=(const CMyThread&) = delete;

    // Sets the running flag and starts Run; false when no thread was made.
    virtual bool Start();
    // Clears the running flag and waits up to ms for Run to return.
    virtual void Stop(unsigned ms);
    // Polls every 10 ms until the running flag is clear or ms have passed.
    virtual void WaitWhileRunning(unsigned ms);

    // Waits up to ms for Run to return; true when it has (or never ran).
    bool WaitUntilDone(unsigned ms);

    bool IsRunning() const { return m_running.load(); }
    bool HasThread() const { return m_thread.joinable(); }

  protected:
    // The thread body; it returns when the running flag is cleared.
    virtual int Run() = 0;
    // Run bodies that finish by themselves clear the flag.
    void ClearRunning() { m_running.store(false); }

    // Derived destructors call this before their members go away.
    void StopAndJoin() { Stop(kDestroyWaitMs); }

  private:
    static constexpr unsigned kDestroyWaitMs = 5000;
    void Body();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::mutex m_doneMutex;
    std::condition_variable m_doneCv;
    bool m_done = true;
    std::atomic<int> m_exitCode{0};
};

}  // namespace zr
