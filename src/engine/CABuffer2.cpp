/*
 * Implements the audio queue on CBuffer2's list, lock and event. Push adds at the front and, in
 * sync mode, blocks once 15 entries are queued. Pop takes from the back and signals at 10 or
 * fewer. Every audio queue shares the repeat counter.
 */
#include "engine/CABuffer2.h"

#include <mutex>

#include "platform/Trace.h"

namespace zr {

std::atomic<int32_t> CABuffer2::s_lastAudioCount{0};
std::atomic<int32_t> CABuffer2::s_repeatCounter{0};

CABuffer2::~CABuffer2() = default;

bool CABuffer2::Open(_frame_t* descriptor) {
    std::lock_guard<CCritSecs> lock(m_lock);
    return OpenLocked(descriptor, false);
}

bool CABuffer2::Resume(_frame_t* descriptor) {
    std::lock_guard<CCritSecs> lock(m_lock);
    return OpenLocked(descriptor, true);
}

bool CABuffer2::Push(_frame_t& frame) {
    size_t count = 0;
    {
        std::lock_guard<CCritSecs> lock(m_lock);
        if (m_state1.load() == kClosed) return false;
        // At 120 entries the queue is emptied and this frame is not queued, so its fsize is left
        // unchanged.
        if (m_list.size() >= static_cast<size_t>(kClearCount)) {
            ZR_LOG("clear audio buffer: %d\n", static_cast<int>(m_list.size()));
            m_list.clear();
        } else {
            m_list.push_front(frame);
            // The list holds a copy, and zeroing fsize tells the caller its frame was queued.
            frame.fsize = 0;
        }
        count = m_list.size();
    }
    if (m_sync.load() && count >= 15) {
        ZR_LOG("CABuffer2:WaitForSingleObject(m_evn_sync, INFINITE)\n");
        WaitEvent();
    }
    return true;
}

bool CABuffer2::Pop(_frame_t* out) {
    bool signal = false;
    {
        std::lock_guard<CCritSecs> lock(m_lock);
        if (!m_list.empty()) {
            bool remove = true;
            if (s_repeatCounter.load() == 0) {
                // SpeedIndex 7 gives 3: the counter becomes 2 and the chunk stays. The next two
                // Pops count to 1 and then 0, and the last one removes it, so the chunk goes out
                // three times.
                const int32_t repeat = out->SpeedIndex < 6 ? 0 : out->SpeedIndex - 4;
                if (repeat >= 2) {
                    s_repeatCounter.store(repeat - 1);
                    remove = false;
                }
            } else {
                // Still repeating: hand the chunk out again, counting down.
                const int32_t left = s_repeatCounter.load() - 1;
                s_repeatCounter.store(left);
                remove = left == 0;
            }
            *out = m_list.back();
            if (remove) m_list.pop_back();
            // State 1 marks a chunk handed out; an empty Pop copies m_state2 back into m_state1.
            m_state1.store(1);
        } else {
            m_state1.store(m_state2.load());
            out->ftype = 0;
            out->Data = nullptr;
            out->fsize = 0;
        }
        const int32_t count = static_cast<int32_t>(m_list.size());
        s_lastAudioCount.store(count);
        signal = m_sync.load() && count <= 10;
    }
    if (signal) {
        ZR_LOG("CABuffer2::SetEvent = %d\n", m_sync.load() ? 1 : 0);
        Signal();
    }
    return out->Data != nullptr;
}

}  // namespace zr
