#pragma once
// Plays the recordings' sound: each one-second audio frame (IMA ADPCM, or
// PCM of exactly one block) is decoded into the next block of a looping
// buffer of 60 one-second blocks; the first block starts looping play, and
// each call reports how many milliseconds are queued ahead of the play
// cursor, which paces the playback clock. When writer and play cursor drift
// too far apart the output stops itself and the next frame starts it afresh.
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/AudioOutputInstance.h"
#include "engine/CMyThread.h"
#include "present/AudioDevice.h"

namespace zr {

class CAudioCtx : public CMyThread, public AudioOutputInstance {
  public:
    static constexpr int kTagImaAdpcm = 17;
    static constexpr int kTagMsAdpcm = 2;
    static constexpr int kBlockCount = 60;
    // Formats the output accepts: mono or stereo at 1 to 192 kHz.
    static constexpr int kMaxChannels = 2;
    static constexpr int kMinSampleRate = 1000;
    static constexpr int kMaxSampleRate = 192000;
    static constexpr int kNoFormat = -1;  // after a refused format
    static constexpr int32_t kSilence = -10000;

    // Without a device the SDL output is used.
    explicit CAudioCtx(std::unique_ptr<AudioDevice> device = nullptr);
    ~CAudioCtx() override;

    // Opens the device and makes the buffer when missing; false on failure.
    bool Init();
    void Release();

    // AudioOutputInstance.
    bool SetFormat(int formatTag, int channels, int sampleRate, int bitsPerSample) override;
    int Process(const _frame_t& frame, int64_t* queuedMs) override;
    void Reset() override;
    void SetVolume(int32_t volume) override;

    AudioDevice* Device() const { return m_device.get(); }
    uint32_t BlockSize() const { return m_blockSize; }
    uint32_t BufferSize() const { return m_blockSize * kBlockCount; }
    uint32_t WriteOffset() const;
    uint32_t WrapMark() const;
    bool Playing() const;
    int32_t Volume() const;

  protected:
    int Run() override { return 0; }

  private:
    bool CreateBuffer();
    void StopAndRewind();
    bool FillBlock(const _frame_t& frame, const AudioLockRegions& region);
    void AdvanceWrite();

    std::unique_ptr<AudioDevice> m_device;
    mutable std::mutex m_mutex;  // Process against Reset and SetFormat from the UI thread
    int m_formatTag = kTagImaAdpcm;
    int m_channels = 1;
    int m_sampleRate = 8080;
    int m_bits = 16;
    uint32_t m_blockSize = 16160;
    uint32_t m_write = 0;
    uint32_t m_wrapMark = 0;
    bool m_playing = false;
    int32_t m_volume = 0;
};

}  // namespace zr
