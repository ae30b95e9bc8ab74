#include "engine/CMyThread.h"

#include <chrono>

#include "platform/Clock.h"
#include "platform/Trace.h"

namespace zr {

CMyThread::~CMyThread() {
    // A derived class should have stopped the thread; never leave it running
    // on a destroyed object.
    m_running.store(false);
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool CMyThread::Start() {
    if (m_thread.joinable()) {
        if (m_running.load()) return true;
        if (m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    }
    m_running.store(true);
    {
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done = false;
    }
    try {
        m_thread = std::thread([this] { Body(); });
    } catch (...) {
        m_running.store(false);
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done = true;
        return false;
    }
    return true;
}

void CMyThread::Body() {
    m_exitCode.store(Run());
    {
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done = true;
    }
    m_doneCv.notify_all();
}

void CMyThread::Stop(unsigned ms) {
    m_running.store(false);
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) return;
    {
        std::unique_lock<std::mutex> lock(m_doneMutex);
        if (!m_doneCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
            ZR_TRACE("<ASSERT>: someone thread death waiting...\n");
    }
    // The thread runs on this object, so it is joined even after a time-out:
    // letting it go would leave it running on freed memory.
    m_thread.join();
}

bool CMyThread::WaitUntilDone(unsigned ms) {
    std::unique_lock<std::mutex> lock(m_doneMutex);
    return m_doneCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; });
}

void CMyThread::WaitWhileRunning(unsigned ms) {
    const uint64_t end = TickCountMs() + ms;
    while (m_running.load() && TickCountMs() < end) SleepMs(10);
}

}  // namespace zr
