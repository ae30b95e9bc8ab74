#pragma once
// The video channel queue. Holds only frames of the job runner (types 16 and
// 32); a queue that grows past its maximum is emptied. A producer far ahead
// of the sound waits until the audio side has drained.
#include <atomic>

#include "engine/CBuffer2.h"

namespace zr {

class CVBuffer2 : public CBuffer2 {
  public:
    static constexpr int32_t kDefaultMaxEntries = 3600;

    explicit CVBuffer2(int32_t maxEntries = kDefaultMaxEntries) : m_maxEntries(maxEntries) {}
    ~CVBuffer2() override;

    bool Open(_frame_t* descriptor) override;
    bool Resume(_frame_t* descriptor) override;
    bool Push(_frame_t& frame) override;
    bool Pop(_frame_t* out) override;

    void SetMaxEntries(int32_t n) { m_maxEntries.store(n); }
    int32_t MaxEntries() const { return m_maxEntries.load(); }
    // The count after the last Pop of any video queue.
    static int32_t LastVideoCount() { return s_lastVideoCount.load(); }

  private:
    std::atomic<int32_t> m_maxEntries;
    static std::atomic<int32_t> s_lastVideoCount;
};

}  // namespace zr
