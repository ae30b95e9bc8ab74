#pragma once
// A thread that runs one member function of its owner. An owner may derive
// from several TaskThread<Tag> bases; the tag tells their Run bodies apart.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace zr {

template <typename Tag>
class TaskThread {
  public:
    using ExitCallback = void (*)(void* arg);

    TaskThread() = default;
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // The owner must stop the thread before its own members go away; if it did
    // not, say so, ask the body to leave and wait for it rather than let it run
    // on a half-destroyed object.
    virtual ~TaskThread() {
        if (m_running.load()) {
            std::printf("Panic: ~TaskThread() alive \n");
            RequestStop();
        }
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
    }

    bool Start() {
        if (!StartNoWait()) return false;
        if (m_thread.get_id() == std::this_thread::get_id()) return true;
        // Woken by the body itself: a poll would add its period to every start.
        std::unique_lock<std::mutex> lock(m_stateMutex);
        m_stateCv.wait(lock, [&] { return m_runState.load() != 0; });
        return true;
    }

    bool StartNoWait() {
        if (m_running.load()) return true;
        m_runState.store(0);
        JoinOld();
        m_stopRequest.store(false);  // cleared here so that a Stop right after Start is not lost
        try {
            m_thread = std::thread([this] { Body(); });
        } catch (...) {
            m_runState.store(2);
            return false;
        }
        return true;
    }

    void Stop() {
        if (!m_running.load() && m_runState.load() != 0) {
            JoinOld();
            return;
        }
        RequestStop();
        if (m_thread.get_id() == std::this_thread::get_id()) return;  // the body asked to leave
        {
            std::unique_lock<std::mutex> lock(m_stateMutex);
            m_stateCv.wait(lock, [&] { return !m_running.load() && m_runState.load() != 0; });
        }
        JoinOld();
    }

    bool IsRunning() const { return m_running.load(); }
    int RunState() const { return m_runState.load(); }
    void SetExitCallback(ExitCallback cb, void* arg) {
        m_exitCallback = cb;
        m_exitArg = arg;
    }

  protected:
    // The thread body; it checks StopRequested at every step.
    virtual void Run(Tag* tag) = 0;
    bool StopRequested() const { return m_stopRequest.load(); }
    // Sleeps ms, or less when a stop is requested meanwhile; true when it was.
    bool SleepUnlessStopped(unsigned ms) {
        return WaitUnlessStopped(ms, [] { return false; });
    }
    // Waits at most ms until `ready` holds or a stop is requested; `ready` is
    // looked at again whenever another thread calls Wake. True when a stop was
    // requested.
    template <typename Ready>
    bool WaitUnlessStopped(unsigned ms, Ready ready) {
        std::unique_lock<std::mutex> lock(m_stopMutex);
        m_stopCv.wait_for(lock, std::chrono::milliseconds(ms),
                          [&] { return m_stopRequest.load() || ready(); });
        return m_stopRequest.load();
    }
    // Lets a body waiting in WaitUnlessStopped look at its condition again.
    void Wake() {
        { std::lock_guard<std::mutex> lock(m_stopMutex); }
        m_stopCv.notify_all();
    }

  private:
    void Body() {
        SetState(true, 1);
        Run(nullptr);
        if (m_exitCallback) m_exitCallback(m_exitArg);
        SetState(false, 2);
    }

    // Changed under the state mutex, so that a Start or Stop waiting for it
    // cannot miss the wake-up.
    void SetState(bool running, int runState) {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_running.store(running);
            m_runState.store(runState);
        }
        m_stateCv.notify_all();
    }

    void RequestStop() {
        {
            std::lock_guard<std::mutex> lock(m_stopMutex);
            m_stopRequest.store(true);
        }
        m_stopCv.notify_all();
    }

    void JoinOld() {
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    }

    std::thread m_thread;
    std::atomic<int> m_runState{2};
    std::atomic<bool> m_stopRequest{false};
    std::atomic<bool> m_running{false};
    std::mutex m_stopMutex;  // pairs the stop request with sleeping bodies
    std::condition_variable m_stopCv;
    std::mutex m_stateMutex;  // pairs state changes with Start and Stop waiting for them
    std::condition_variable m_stateCv;
    ExitCallback m_exitCallback = nullptr;
    void* m_exitArg = nullptr;
};

}  // namespace zr
