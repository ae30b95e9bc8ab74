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

    // Where the sound now audible sits in the buffer: SDL takes the buffer in
    // callback-sized pieces, so between callbacks the position is carried on
    // by the clock at the sample rate (less the device's own latency).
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

    // Frames per SDL callback for a sample rate: the largest power of two
    // (several drivers round to one anyway) lasting at most 32 ms.
    static int CallbackFrames(int sampleRate);

  private:
    static void Callback(void* self, uint8_t* stream, int len);
    void Fill(uint8_t* stream, int len);
    void CloseDevice();
    void ForgetHandOver();
    void PaceVirtualDriver();
    static int FrameBytes(const AudioBufferFormat& format);
    static double BytesPerMs(const AudioBufferFormat& format);

    static constexpr double kMaxPaceWaitMs = 100;

    bool m_open = false;         // SDL's audio subsystem
    uint32_t m_device = 0;       // SDL_AudioDeviceID, 0 = none
    mutable std::mutex m_mutex;  // buffer, cursor and playing state
    AudioBufferFormat m_format;
    std::vector<uint8_t> m_buffer;
    std::vector<uint32_t> m_notify;
    uint32_t m_cursor = 0;  // next byte to hand to SDL
    // The piece handed over last: where it started, its size, when, and how
    // much had been handed before it since play started.
    struct HandOver {
        bool valid = false;
        uint32_t start = 0;
        uint32_t bytes = 0;
        double timeMs = 0;
        uint64_t before = 0;
    } m_last;
    uint64_t m_handed = 0;     // bytes handed since play started
    double m_paceStartMs = 0;  // when the first of them was handed
    bool m_playing = false;
    std::atomic<int32_t> m_volume{0};
    std::atomic<uint64_t> m_notifications{0};
    std::atomic<double> m_deviceLatencyMs{0};
    std::atomic<bool> m_virtualDriver{false};  // dummy or disk: no hardware clock
    std::condition_variable m_notifyCv;
    PlayObserver m_observer;
};

}  // namespace zr
