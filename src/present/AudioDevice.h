#pragma once
// A sound output with one looping PCM buffer: the writer locks regions of it
// and fills them while the device plays from its play cursor, wrapping at the
// end, and signals each time the cursor passes a notification position.
#include <cstdint>
#include <vector>

namespace zr {

struct AudioBufferFormat {
    int channels = 1;
    int sampleRate = 8080;
    int bitsPerSample = 16;  // 16 signed little-endian or 8 unsigned
};

struct AudioLockRegions {
    uint8_t* first = nullptr;
    uint32_t firstBytes = 0;
    uint8_t* second = nullptr;  // the wrapped part, when the region wraps
    uint32_t secondBytes = 0;
};

class AudioDevice {
  public:
    enum class LockResult { kOk, kLost, kFailed };

    virtual ~AudioDevice() = default;

    // Opens the output; false when there is no sound device.
    virtual bool Open() = 0;
    virtual bool IsOpen() const = 0;
    // (Re)creates the looping buffer, silent and stopped at position 0.
    virtual bool CreateBuffer(const AudioBufferFormat& format, uint32_t bytes,
                              const std::vector<uint32_t>& notifyPositions) = 0;
    virtual bool HasBuffer() const = 0;
    virtual void ReleaseBuffer() = 0;
    virtual void Close() = 0;

    virtual bool GetPlayCursor(uint32_t& position) = 0;
    virtual bool SetPosition(uint32_t position) = 0;
    // Every Lock that returns kOk needs an Unlock.
    virtual LockResult Lock(uint32_t offset, uint32_t bytes, AudioLockRegions& out) = 0;
    virtual void Unlock() = 0;
    virtual bool Restore() = 0;
    virtual bool Play() = 0;  // looping
    virtual void Stop() = 0;
    // Hundredths of a decibel; -10000 is silence.
    virtual void SetVolume(int32_t volume) = 0;
    // Notifications passed since the buffer was made.
    virtual uint64_t NotificationCount() const = 0;
};

}  // namespace zr
