#pragma once
// What the playback engine needs of a channel's video renderer: it hands one
// frame at a time (on the playback thread) and resets it when a recording is
// opened or closed. The presentation layer implements it.
#include <cstdint>

#include "engine/FrameDesc.h"

namespace zr {

class VideoContextInstance {
  public:
    virtual ~VideoContextInstance() = default;
    // 0 presented, 1 decoding or display set-up failed.
    virtual int ProcessFrame(const _frame_t& frame) = 0;
    // Forgets the kept frame and the decoder state of the last recording.
    virtual void Reset() = 0;
    // Re-presents the current picture after a display setting changed.
    virtual void Refresh() = 0;
};

}  // namespace zr
