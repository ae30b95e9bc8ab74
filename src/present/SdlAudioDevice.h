#pragma once
// The audio device on SDL2: SDL's callback plays the looping buffer from the
// play cursor (SDL converts rates the hardware can't take, such as 8080 Hz)
// and counts the notification positions it passes. Headless runs use SDL's
// "dummy" driver, or "disk" (SDL_DISKAUDIOFILE) to capture what was played.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "present/AudioDevice.h"

namespace zr {

class SdlAudioDevice : public AudioDevice {
  public:
    // Called on SDL's audio thread with the bytes just handed to the device
    // (before the volume is applied), their format and the steady-clock
    // millisecond at which they start playing.
    using PlayObserver = std::function<void(const uint8_t* data, uint32_t bytes,
                                            const AudioBufferFormat& format, double startMs)>;

    SdlAudioDevice();
    ~SdlAudioDevice() override;

    bool Open() override;
    bool IsOpen() const override { return m_open; }
    bool CreateBuffer(const AudioBufferFormat& format, uint32_t bytes,
                      const std::vector<uint32_t>& notifyPositions) override;
    bool HasBuffer() const override;
    void ReleaseBuffer() override;
    void Close() override;

    bool GetPlayCursor(uint32_t& position) override;
    bool SetPosition(uint32_t position) override;
    LockResult Lock(uint32_t offset, uint32_t bytes, AudioLockRegions& out) override;
    void Unlock() override;
    bool Restore() override { return HasBuffer(); }
    bool Play() override;
    void Stop() override;
    void SetVolume(int32_t volume) override;
    uint64_t NotificationCount() const override { return m_notifications.load(); }
    // Waits up to ms for the next notification; false on time-out.
    bool WaitNotification(unsigned ms);

    void SetPlayObserver(PlayObserver observer);
    // Device-side latency of SDL's own buffer, in milliseconds.
    double DeviceLatencyMs() const { return m_deviceLatencyMs.load(); }

  private:
    static void Callback(void* self, uint8_t* stream, int len);
    void Fill(uint8_t* stream, int len);
    void CloseDevice();

    bool m_open = false;         // SDL's audio subsystem
    uint32_t m_device = 0;       // SDL_AudioDeviceID, 0 = none
    mutable std::mutex m_mutex;  // buffer, cursor and playing state
    AudioBufferFormat m_format;
    std::vector<uint8_t> m_buffer;
    std::vector<uint32_t> m_notify;
    uint32_t m_cursor = 0;
    bool m_playing = false;
    std::atomic<int32_t> m_volume{0};
    std::atomic<uint64_t> m_notifications{0};
    std::atomic<double> m_deviceLatencyMs{0};
    std::condition_variable m_notifyCv;
    PlayObserver m_observer;
};

}  // namespace zr
