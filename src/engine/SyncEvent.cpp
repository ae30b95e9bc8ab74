/*
 * Auto-reset event built from a mutex, a condition variable and one flag: Set raises the flag and
 * wakes one waiter, and a Wait or WaitFor that sees the flag lowers it.
 */
#include "engine/SyncEvent.h"

#include <chrono>

namespace zr {

void SyncEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_one();
}

void SyncEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

void SyncEvent::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_signalled; });
    // Lowering the flag here is what makes one Set release only one wait.
    m_signalled = false;
}

bool SyncEvent::WaitFor(unsigned ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
}

}  // namespace zr
