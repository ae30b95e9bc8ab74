/*
 * Implements Notifier with a mutex-guarded deque for posted messages and a separately locked
 * handler for sent ones. Take waits on the condition variable for the next message. Pump and
 * WaitFor pass what they take to Send, so the handler sees posted messages on the pumping thread
 * in posting order.
 */
#include "player/QueueNotifier.h"

#include <chrono>

namespace zr {

bool QueueNotifier::Post(const UiMessage& message) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(message);
    }
    // Notified after the lock is released, so a woken Take does not block on it; queuing cannot
    // fail, so Post always returns true.
    m_cv.notify_all();
    return true;
}

intptr_t QueueNotifier::Send(const UiMessage& message) {
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    return m_handler ? m_handler(message) : 0;
}

void QueueNotifier::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_handler = std::move(handler);
}

bool QueueNotifier::Take(UiMessage& out, unsigned ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_queue.empty(); }))
        return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

size_t QueueNotifier::Pump() {
    size_t n = 0;
    UiMessage m;
    // Messages the handler posts during the loop are delivered in the same call.
    while (Take(m, 0)) {
        Send(m);
        ++n;
    }
    return n;
}

bool QueueNotifier::WaitFor(int id, unsigned ms, UiMessage* out) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        UiMessage m;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        // The extra millisecond keeps a remainder under 1 ms, which truncates to 0, from turning
        // the last wait into a mere check.
        if (!Take(m, static_cast<unsigned>(left.count()) + 1)) return false;
        if (m.Id == id) {
            if (out) *out = m;
            return true;
        }
        // Messages with other ids go to the handler instead of being dropped.
        Send(m);
    }
}

size_t QueueNotifier::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

}  // namespace zr
