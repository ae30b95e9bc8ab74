#pragma once
// The audio channel queue. At slow speeds each chunk is handed out several
// times (once per slowed second). The count after the last Pop is shared by
// both channels and paces the video queues.
#include <atomic>

#include "engine/CBuffer2.h"

namespace zr {

class CABuffer2 : public CBuffer2 {
  public:
    static constexpr int32_t kClearCount = 120;

    CABuffer2() = default;
    ~CABuffer2() override;

    bool Open(_frame_t* descriptor) override;
    bool Resume(_frame_t* descriptor) override;
    bool Push(_frame_t& frame) override;
    // out->SpeedIndex (display speed index, set by the caller) decides the
    // repetition: 6..9 hand each chunk out SpeedIndex - 4 times.
    bool Pop(_frame_t* out) override;

    static int32_t LastAudioCount() { return s_lastAudioCount.load(); }
    static void ResetShared() {
        s_lastAudioCount.store(0);
        s_repeatCounter.store(0);
    }

  private:
    static std::atomic<int32_t> s_lastAudioCount;
    static std::atomic<int32_t> s_repeatCounter;
};

}  // namespace zr
