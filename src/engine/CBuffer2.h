#pragma once
// A channel queue: a FIFO of frame descriptors between a producer (the job
// runner or the playback engine) and a presentation context, with a data
// buffer the producer writes frame bytes into and an event that paces the
// producer. New entries go to the front, entries are taken from the back.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "engine/CCritSecs.h"
#include "engine/FrameDesc.h"
#include "engine/SyncEvent.h"

namespace zr {

class CBuffer2 {
  public:
    static constexpr int32_t kClosed = -1;
    static constexpr int32_t kOpen = 0;

    CBuffer2() = default;
    virtual ~CBuffer2();
    CBuffer2(const CBuffer2&) = delete;
    CBuffer2& operator=(const CBuffer2&) = delete;

    // (Re)allocates the data buffer, resets the event, closes the queue.
    virtual bool Init(uint32_t bufferSize, int32_t value, bool sync);
    virtual void Close();
    virtual bool GetSync() const { return m_sync.load(); }
    virtual int32_t GetCount() const;
    virtual int32_t GetValue() const { return m_value.load(); }
    virtual bool Open(_frame_t* descriptor) = 0;
    virtual bool Resume(_frame_t* descriptor) = 0;
    virtual bool Push(_frame_t& frame) = 0;
    virtual bool Pop(_frame_t* out) = 0;
    virtual uint8_t* GetBuffer() { return m_buffer.get(); }

    bool IsOpen() const { return m_state1.load() == kOpen; }
    uint32_t BufferSize() const { return m_bufferSize; }

  protected:
    // Shared parts of the derived operations; the caller holds m_lock.
    bool InitLocked(uint32_t bufferSize, int32_t value, bool sync);
    void CloseLocked();
    bool OpenLocked(_frame_t* descriptor, bool keepEntries);
    void Signal() { m_event.Set(); }
    void WaitEvent() { m_event.Wait(); }

    mutable CCritSecs m_lock;
    std::list<_frame_t> m_list;
    SyncEvent m_event;
    std::atomic<bool> m_sync{false};
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_bufferSize = 0;
    std::atomic<int32_t> m_state1{kClosed};
    std::atomic<int32_t> m_state2{kClosed};
    std::atomic<int32_t> m_value{0};
};

}  // namespace zr
