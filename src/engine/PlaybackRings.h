#pragma once
// The playback engine's two rings (video frames and audio chunk heads) and
// the byte pools their data are read into. The reader thread pushes and
// writes the pools; the playback thread pops. Pool data never move: an
// entry's Data stays valid until it has been taken and the consumed pointer
// has passed it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "container/AVIAudioChunk.h"
#include "container/AVIDec.h"
#include "container/AVIVideoFrame.h"
#include "engine/EventMutex.h"

namespace zr {

class PlaybackRings {
  public:
    static constexpr int kVideoEntries = 1500;
    static constexpr int kAudioEntries = 50;
    static constexpr size_t kVideoPoolBytes = 0x6400000;
    static constexpr size_t kAudioPoolBytes = 5765760;
    static constexpr uint32_t kVideoReserve = 0x240000;
    static constexpr uint32_t kAudioReserve = 192704;
    // The smallest span of the video pool the reader goes round in.
    static constexpr size_t kMinVideoSpan = 8u << 20;
    // The reader may hand out frames up to its own limit; the pool keeps that
    // much slack past its end so a frame larger than the reserve cannot run
    // out of the allocation.
    static constexpr uint32_t kVideoSlack = AVIDec::kMaxFrameBytes;
    // Audio bytes a chunk may take; its user-data record follows in the reserve.
    static constexpr uint32_t kAudioChunkCapacity = kAudioReserve - AVIAudioChunk::kUserDataRoom;

    PlaybackRings();
    ~PlaybackRings();
    PlaybackRings(const PlaybackRings&) = delete;
    PlaybackRings& operator=(const PlaybackRings&) = delete;

    bool Allocated() const { return m_videoPool && m_audioPool; }

    // How much of the video pool the reader goes round in: enough for the
    // frames the reader keeps ahead at speed index s (a second of playback,
    // and half a second more) at `frameBytes` a frame and the reserves;
    // never more than the pool. Only the part gone round in is
    // ever touched, so a recording of small frames keeps little memory.
    static size_t VideoSpanFor(uint32_t frameBytes, int fps, int s);
    // Sets it; only while nobody reads or writes the rings (before a reset).
    // Memory past a smaller span is given back.
    void SetVideoSpan(size_t bytes);
    size_t VideoSpan() const { return m_videoSpan; }

    // 0 stored, 1 full. The limits depend on the speed index s.
    int PushVideo(const AVIVideoFrame& frame, int* drop, int s);
    AVIVideoFrame* PopVideo(AVIVideoFrame* out, int n);
    int PushAudio(const AVIAudioChunk& head, int s);
    AVIAudioChunk* PopAudio(AVIAudioChunk* out);
    void ResetRings();

    int VideoCount() const;
    int AudioCount() const;
    // Counts every frame and chunk taken out (and every reset), so that a
    // writer waiting for room can tell that something moved.
    uint64_t Taken() const { return m_taken.load(); }
    bool FillFlag() const { return m_fill.load(); }
    int PendingDrops() const;

    // Pool writing (reader thread).
    uint8_t* VideoWritePointer() const { return m_videoWrite.load(); }
    uint8_t* AudioWritePointer() const { return m_audioWrite.load(); }
    bool VideoRoom() const { return Room(m_videoWrite, m_videoConsumed, kVideoReserve); }
    bool AudioRoom() const { return Room(m_audioWrite, m_audioConsumed, kAudioReserve); }
    // Moves the write pointer past `bytes`; true when the pool must wrap
    // before the next write (call WrapVideo once CanWrapVideo holds).
    bool AdvanceVideo(uint32_t bytes);
    bool AdvanceAudio(uint32_t bytes);
    bool CanWrapVideo() const;
    bool CanWrapAudio() const;
    void WrapVideo() { m_videoWrite.store(m_videoPool.get()); }
    void WrapAudio() { m_audioWrite.store(m_audioPool.get()); }

    uint8_t* VideoPool() const { return m_videoPool.get(); }
    uint8_t* AudioPool() const { return m_audioPool.get(); }

  private:
    static bool Room(const std::atomic<uint8_t*>& write, const std::atomic<uint8_t*>& consumed,
                     uint32_t reserve);

    std::vector<AVIVideoFrame> m_video;
    std::vector<AVIAudioChunk> m_audio;
    int m_videoWriteIndex = 0, m_videoReadIndex = 0, m_videoCount = 0;
    int m_audioWriteIndex = 0, m_audioReadIndex = 0, m_audioCount = 0;
    int m_pendingDrops = 0;
    std::atomic<bool> m_fill{true};
    std::atomic<uint64_t> m_taken{0};
    mutable EventMutex m_videoMutex;
    mutable EventMutex m_audioMutex;

    std::unique_ptr<uint8_t[]> m_videoPool;
    size_t m_videoSpan = kVideoPoolBytes;
    std::unique_ptr<uint8_t[]> m_audioPool;
    std::atomic<uint8_t*> m_videoWrite{nullptr};
    std::atomic<uint8_t*> m_videoConsumed{nullptr};
    std::atomic<uint8_t*> m_audioWrite{nullptr};
    std::atomic<uint8_t*> m_audioConsumed{nullptr};
};

}  // namespace zr
