#pragma once
// What the playback engine needs of the audio output: one chunk (one second)
// at a time, with the milliseconds of sound queued ahead of the play cursor
// that pace the playback clock. The presentation layer implements it.
#include <cstdint>

#include "engine/FrameDesc.h"

namespace zr {

class AudioOutputInstance {
  public:
    virtual ~AudioOutputInstance() = default;
    // True when the output can play this format (tag, channels, rate, bits).
    virtual bool SetFormat(int formatTag, int channels, int sampleRate, int bitsPerSample) = 0;
    // 0 accepted (or skipped), -1 not ready; *queuedMs receives the sound
    // queued ahead of the play cursor.
    virtual int Process(const _frame_t& frame, int64_t* queuedMs) = 0;
    // Stops the sound and forgets what was queued.
    virtual void Reset() = 0;
    // Volume in hundredths of a decibel; -10000 is silence.
    virtual void SetVolume(int32_t volume) = 0;
};

}  // namespace zr
