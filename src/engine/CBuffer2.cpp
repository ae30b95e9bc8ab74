/*
 * Holds the shared half of the channel queues. Each public call takes m_lock and runs a Locked
 * helper, which derived Open and Resume reuse under that same lock. Init allocates the data buffer
 * and leaves the queue closed until Open or Resume.
 */
#include "engine/CBuffer2.h"

#include <mutex>
#include <new>

namespace zr {

CBuffer2::~CBuffer2() = default;

bool CBuffer2::Init(uint32_t bufferSize, int32_t value, bool sync) {
    std::lock_guard<CCritSecs> lock(m_lock);
    return InitLocked(bufferSize, value, sync);
}

bool CBuffer2::InitLocked(uint32_t bufferSize, int32_t value, bool sync) {
    // When the allocation fails, the size reads 0 and Init returns false.
    m_buffer.reset(new (std::nothrow) uint8_t[bufferSize]);
    m_bufferSize = m_buffer ? bufferSize : 0;
    m_event.Reset();
    m_state1.store(kClosed);
    m_state2.store(kClosed);
    m_value.store(value);
    m_sync.store(sync);
    m_list.clear();
    return m_buffer != nullptr;
}

void CBuffer2::Close() {
    {
        std::lock_guard<CCritSecs> lock(m_lock);
        CloseLocked();
    }
    // A producer waiting for room must not wait for a queue nobody drains.
    if (m_sync.load()) Signal();
}

void CBuffer2::CloseLocked() {
    m_state1.store(kClosed);
    m_state2.store(kClosed);
    m_list.clear();
}

int32_t CBuffer2::GetCount() const {
    std::lock_guard<CCritSecs> lock(m_lock);
    return static_cast<int32_t>(m_list.size());
}

bool CBuffer2::OpenLocked(_frame_t* descriptor, bool keepEntries) {
    m_state1.store(kOpen);
    m_state2.store(kOpen);
    if (!keepEntries) m_list.clear();
    if (descriptor) {
        *descriptor = EmptyFrame();
        // The descriptor starts zeroed and points at the data buffer. The states are opened even
        // when that buffer is null, but the call then returns false.
        descriptor->Data = m_buffer.get();
    }
    return m_buffer != nullptr;
}

}  // namespace zr
