/*
 * Implements the video queue: Push keeps only job-runner frames at the front, and Pop takes from
 * the back and publishes the remaining count. Pacing reads the count left by the last audio Pop. A
 * producer waits on this queue's event, and Pop signals it once fewer than five audio chunks
 * remain.
 */
#include "engine/CVBuffer2.h"

#include <mutex>

#include "engine/CABuffer2.h"
#include "platform/Trace.h"

namespace zr {

std::atomic<int32_t> CVBuffer2::s_lastVideoCount{0};

CVBuffer2::~CVBuffer2() = default;

bool CVBuffer2::Open(_frame_t* descriptor) {
    std::lock_guard<CCritSecs> lock(m_lock);
    return OpenLocked(descriptor, false);
}

bool CVBuffer2::Resume(_frame_t* descriptor) {
    std::lock_guard<CCritSecs> lock(m_lock);
    return OpenLocked(descriptor, true);
}

bool CVBuffer2::Push(_frame_t& frame) {
    size_t count = 0;
    {
        std::lock_guard<CCritSecs> lock(m_lock);
        if (m_state1.load() == kClosed) return false;
        if (frame.ftype == ft_job_video || frame.ftype == ft_job_video2) {
            m_list.push_front(frame);
            // The new frame counts toward the limit, so at the default maximum the 3601st frame
            // empties the queue, that frame included.
            if (m_list.size() > static_cast<size_t>(m_maxEntries.load())) m_list.clear();
        }
        count = m_list.size();
    }
    const int32_t audio = CABuffer2::LastAudioCount();
    // With 20 audio chunks queued, the producer waits once more than 660 frames are queued; with
    // 15 or fewer audio chunks it never waits.
    if (m_sync.load() && audio > 15 && count > static_cast<size_t>(30 * (audio + 2))) {
        ZR_LOG("VideoBuffer:WaitForSingleObject(m_evn_sync, INFINITE)\n");
        WaitEvent();
    }
    return true;
}

bool CVBuffer2::Pop(_frame_t* out) {
    bool signal = false;
    {
        std::lock_guard<CCritSecs> lock(m_lock);
        if (!m_list.empty()) {
            *out = m_list.back();
            m_list.pop_back();
        } else {
            m_state1.store(m_state2.load());
            out->ftype = 0;
            out->Data = nullptr;
        }
        s_lastVideoCount.store(static_cast<int32_t>(m_list.size()));
        signal = m_sync.load() && CABuffer2::LastAudioCount() < 5;
    }
    if (signal) Signal();
    return out->Data != nullptr;
}

}  // namespace zr
