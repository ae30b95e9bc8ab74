/*
 * Runs opens and seeks on one worker thread that starts with the first request. The open and the
 * seek each have a single slot guarded by m_mutex, and m_cv wakes both the worker and Settle.
 * Request and RequestSeek overwrite their slot, so only the newest request waits. RunNext prefers
 * the open, and a Tell runs only for the request whose serial is still the last one issued.
 */
#include "player/RecordingOpener.h"

#include <utility>

namespace zr {

RecordingOpener::RecordingOpener(Work work, SeekWork seekWork)
    : m_work(std::move(work)), m_seekWork(std::move(seekWork)) {}

RecordingOpener::~RecordingOpener() {
    Shutdown();
}

uint64_t RecordingOpener::Request(int index, int seekFrame, bool stopFirst) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The serial advances even after Shutdown, so a dropped request still gets its own number.
    const uint64_t serial = m_lastSerial.load() + 1;
    m_lastSerial.store(serial);
    if (m_quit) return serial;
    m_queued = RecordingOpenRequest{serial, index, seekFrame, stopFirst};
    // A seek asked for before this open was within the recording it replaces.
    m_seekQueued.reset();
    m_busy.store(true);
    StartThread();
    m_cv.notify_all();
    return serial;
}

void RecordingOpener::RequestSeek(int frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_quit) return;
    m_seekQueued = frame;
    StartThread();
    m_cv.notify_all();
}

void RecordingOpener::DropSeek() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seekQueued.reset();
    m_cv.notify_all();
}

bool RecordingOpener::Idle() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_working && !m_queued && !m_seekQueued;
}

void RecordingOpener::StartThread() {
    if (m_thread.joinable()) return;
    m_thread = std::thread([this] { Run(); });
    m_threadId.store(m_thread.get_id());
}

void RecordingOpener::Settle() {
    // On the opener thread, waiting would block on its own work, so Settle returns at once there.
    if (OnOpenerThread()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_working && !m_queued && !m_seekQueued; });
}

void RecordingOpener::Shutdown() {
    Settle();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_cv.notify_all();
    }
    // The thread is never joined from itself, since joining the calling thread throws.
    if (m_thread.joinable() && !OnOpenerThread()) m_thread.join();
}

void RecordingOpener::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_quit || m_queued || m_seekQueued; });
        if (m_quit) return;
        RunNext(lock);
    }
}

void RecordingOpener::RunNext(std::unique_lock<std::mutex>& lock) {
    m_working = true;
    // A queued open always runs before a queued seek.
    if (!m_queued) {
        const int frame = *m_seekQueued;
        m_seekQueued.reset();
        lock.unlock();
        m_seekWork(frame);
        lock.lock();
        m_working = false;
        m_cv.notify_all();
        return;
    }
    const RecordingOpenRequest request = *m_queued;
    m_queued.reset();
    lock.unlock();
    const Tell tell = m_work(request);
    lock.lock();
    m_working = false;
    // A seek queued meanwhile does not replace the open: it follows it.
    const bool latest = !m_queued && m_lastSerial.load() == request.Serial;
    if (!m_queued) m_busy.store(false);
    m_cv.notify_all();
    if (!latest || !tell) return;
    // Tell runs unlocked, so its Post, or a Request made from it, can take m_mutex.
    lock.unlock();
    tell();
    lock.lock();
}

}  // namespace zr
