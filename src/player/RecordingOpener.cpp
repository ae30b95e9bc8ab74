#include "player/RecordingOpener.h"

#include <utility>

namespace zr {

RecordingOpener::RecordingOpener(Work work) : m_work(std::move(work)) {}

RecordingOpener::~RecordingOpener() {
    Shutdown();
}

uint64_t RecordingOpener::Request(int index, int seekFrame, bool stopFirst) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t serial = m_lastSerial.load() + 1;
    m_lastSerial.store(serial);
    if (m_quit) return serial;
    m_queued = RecordingOpenRequest{serial, index, seekFrame, stopFirst};
    m_busy.store(true);
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Run(); });
        m_threadId.store(m_thread.get_id());
    }
    m_cv.notify_all();
    return serial;
}

void RecordingOpener::Settle() {
    if (OnOpenerThread()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_working && !m_queued; });
}

void RecordingOpener::Shutdown() {
    Settle();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_cv.notify_all();
    }
    if (m_thread.joinable() && !OnOpenerThread()) m_thread.join();
}

void RecordingOpener::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_quit || m_queued.has_value(); });
        if (m_quit) return;
        const RecordingOpenRequest request = *m_queued;
        m_queued.reset();
        m_working = true;
        lock.unlock();
        const Tell tell = m_work(request);
        lock.lock();
        m_working = false;
        const bool latest = !m_queued && m_lastSerial.load() == request.Serial;
        if (!m_queued) m_busy.store(false);
        m_cv.notify_all();
        if (!latest || !tell) continue;
        lock.unlock();
        tell();
        lock.lock();
    }
}

}  // namespace zr
