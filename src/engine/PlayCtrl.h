#pragma once
// The playback engine: plays one recording or a playlist with audio/video
// synchronisation at nine speeds, with seeking, pause, a repeat range and
// seamless continuation into the next recording. Three threads do the work:
// the reader reads ahead into the rings, the playback thread presents frames
// at their due times, and the prefetch thread opens the next recording in
// the second decoder. The owner (MediaPlayCtrl) receives frames, chunks and
// events.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "container/MediaDecoderInstance.h"
#include "engine/EngineClock.h"
#include "engine/EventMutex.h"
#include "engine/PlaybackRings.h"
#include "engine/ZRFileInfo.h"
#include "platform/TaskThread.h"

namespace zr {

// The tags that tell PlayCtrl's three thread bases apart.
struct PlaybackThread;
struct PrefetchThread;
struct ReaderThread;

class PlayCtrl : public TaskThread<PlaybackThread>,
                 public TaskThread<PrefetchThread>,
                 public TaskThread<ReaderThread> {
  public:
    enum State : int { kNone = 0, kPlaying = 1, kPaused = 2, kStopped = 3 };
    enum ListMode : int { kSingle = 1, kPlaylist = 2 };
    enum Event : int {
        kEventOpened = 1,
        kEventClosed = 2,
        kEventThreadStart = 3,
        kEventPaused = 4,
        kEventStopped = 5,
        kEventEnd = 6,
        kEventSeek = 7,
        kEventTotalFrames = 8,
        kEventBeforeNext = 9,
        kEventIndex = 10,
        kEventAudioReset = 12,
        kEventSpeed = 13,
    };
    enum Prefetch : int {
        kPrefetchReady = 0,
        kPrefetchRequested = 1,
        kPrefetchOpening = 2,
        kPrefetchNone = -1
    };
    enum ReaderStatus : int { kReaderNotStarted = 0, kReaderDelivering = 1, kReaderFinished = 2 };

    static constexpr int kMjpeg = 16;
    // The longest single sleep of the playback loop: a stop or seek waits no longer.
    static constexpr int64_t kMaxSleepMs = 50;
    // OnAudioChunk result: taken, but no output whose latency could pace the clock.
    static constexpr int kAudioNoClock = 1;

    explicit PlayCtrl(EngineClock& clock = EngineClock::System());
    ~PlayCtrl() override;

    int AttachDecoders(MediaDecoderInstance* a, MediaDecoderInstance* b);
    int DetachDecoders();
    // 0, 1 open failed, -2 not MJPEG, -1 no decoder.
    int OpenFile(const std::string& path);
    int OpenSingle(const std::string& path);
    int CloseFile();
    int Play();
    int Pause();
    int Stop();
    int SeekTo(int frame);
    int PlayIndex(int index);
    int SetRepeatRange(int first, int last);
    void SetSpeed(int s);
    bool IsPlaying() const { return m_state.load() == kPlaying; }
    bool IsOpen() const;

    // Replaces the playlist: playlist mode, index 0, repeat range off; an
    // empty list clears it.
    void SetPlaylist(std::vector<ListFileInfo> list);

    int State() const { return m_state.load(); }
    int SpeedIndex() const { return m_speedIndex.load(); }
    int CurrentIndex() const { return m_currentIndex.load(); }
    int ListModeValue() const { return m_listMode.load(); }
    bool RepeatOn() const { return m_repeatOn.load(); }
    int PrefetchState() const { return m_prefetchState.load(); }
    MediaDecoderInstance* CurrentDecoder() const { return m_current.load(); }
    // The reader has read the recording it reads to its end.
    bool ReaderReadToEnd() const { return m_readerAtEnd.load(); }
    size_t PlaylistSize() const;

    // The rings (Part of the engine's state, exposed for the owner and tests).
    int PushVideo(const AVIVideoFrame& frame, int* drop) {
        return m_rings.PushVideo(frame, drop, m_speedIndex.load());
    }
    // A take makes room: the reader may be waiting for it.
    AVIVideoFrame* PopVideo(AVIVideoFrame* out, int n) {
        AVIVideoFrame* got = m_rings.PopVideo(out, n);
        if (got) TaskThread<ReaderThread>::Wake();
        return got;
    }
    int PushAudio(const AVIAudioChunk& head) {
        return m_rings.PushAudio(head, m_speedIndex.load());
    }
    AVIAudioChunk* PopAudio(AVIAudioChunk* out) {
        AVIAudioChunk* got = m_rings.PopAudio(out);
        if (got) TaskThread<ReaderThread>::Wake();
        return got;
    }
    void ResetRings() {
        m_rings.ResetRings();
        TaskThread<ReaderThread>::Wake();
    }
    PlaybackRings& Rings() { return m_rings; }

  protected:
    // Presentation hooks, called on the playback thread (and, for the first
    // picture of an open or seek, on the caller's thread).
    virtual int OnVideoFrame(AVIVideoFrame* frame) = 0;
    virtual int OnAudioChunk(AVIAudioChunk* chunk, int64_t* latencyMs) = 0;
    // Engine events, from the playback thread, the caller's thread (open,
    // close, stop, seek outside playback) and the reader thread (a next
    // recording that could not be opened: total frames 0 and the new index),
    // so an implementation must be safe to call from any of them.
    virtual int OnEvent(int type, intptr_t arg) = 0;

    // Derived destructors call this first: no thread may run on a half
    // destroyed owner.
    void ShutdownThreads();
    EngineClock& Clock() const { return m_clock; }
    int DecoderSlot(const MediaDecoderInstance* decoder) const;

  private:
    // Marks on ring entries: playlist index and decoder slot.
    struct Marker {
        int index;
        int slot;
    };

    void Run(PlaybackThread*) override;

    // The playback thread's steps (one Run).
    struct PlaybackLoop;
    enum class LoopExit { Leave, Seek, Restart, NextRecording };
    bool StartRun(PlaybackLoop& loop);
    void StartRecording(PlaybackLoop& loop);
    LoopExit PlayFrames(PlaybackLoop& loop);
    bool TakeSpeedChange(PlaybackLoop& loop);
    void HandOverAudio(PlaybackLoop& loop, int curSlot);
    void HandOverNextRecordingAudio(PlaybackLoop& loop);
    int64_t VideoWait(PlaybackLoop& loop);
    void PresentOrWait(PlaybackLoop& loop, int64_t wait);
    void ShowFrame(PlaybackLoop& loop);
    void WaitForFirstFrame();
    void SeekInRun(PlaybackLoop& loop);
    void SwitchRecording(PlaybackLoop& loop);
    void EndRun();
    void TakeVideo(PlaybackLoop& loop, int drop);
    void Anchor(PlaybackLoop& loop, int64_t pts);
    void Run(PrefetchThread*) override;
    void Run(ReaderThread*) override;

    // The reader thread's steps.
    struct ReaderLoop;
    struct RecordingRead;
    void ReadRecording(ReaderLoop& loop);
    RecordingRead BeginRecording(ReaderLoop& loop);
    void FollowSpeed(ReaderLoop& loop, RecordingRead& read);
    void ReadAhead(RecordingRead& read);
    void MeasureReadRate(ReaderLoop& loop, RecordingRead& read);
    void StoreFrame(ReaderLoop& loop, RecordingRead& read);
    void AnnounceDelivering(ReaderLoop& loop);
    void PaceOrSkip(ReaderLoop& loop, RecordingRead& read, uint64_t takenBefore);
    template <typename Block, typename Pool, typename ReadFn>
    bool ReadBlock(Block& block, const Pool& pool, uint32_t capacity, const RecordingRead& read,
                   ReadFn readInto);
    bool ContinueWithNextRecording(ReaderLoop& loop);
    void WaitForRoom(bool audioBlocked, bool videoBlocked, uint64_t takenBefore);
    void FinishReading();

    bool StartReaderAndWait();
    void StopReader() { TaskThread<ReaderThread>::Stop(); }
    void StopPrefetch() { TaskThread<PrefetchThread>::Stop(); }
    void RequestPrefetch(bool wait);
    void PresentFrameZero();
    void NoteFrameSize(int32_t bytes);
    // A playback thread that has reached the end still returns to the first
    // picture after announcing the end: whoever opens, closes or seeks on
    // that announcement waits for it first.
    void JoinEndingPlayback();
    // Stops playback if it runs, and waits for a thread that is still ending:
    // before a decoder is opened or closed.
    void StopPlaybackThread();
    int64_t NowNs() const { return m_clock.NowMs() * 1000000; }
    std::string PlaylistPath(int index) const;
    int LastPlaylistIndex() const;
    MediaDecoderInstance* OtherDecoder(int activeSlot) const;
    bool WaitRingsEmpty();
    bool ReaderStopRequested() const { return TaskThread<ReaderThread>::StopRequested(); }
    bool PrefetchStopRequested() const { return TaskThread<PrefetchThread>::StopRequested(); }
    bool PlaybackStopRequested() const { return TaskThread<PlaybackThread>::StopRequested(); }

    EngineClock& m_clock;
    MediaDecoderInstance* m_decoders[2] = {nullptr, nullptr};
    std::atomic<int> m_decoderIndex[2] = {0, 0};
    std::atomic<int> m_active{0};
    std::atomic<MediaDecoderInstance*> m_current{nullptr};
    std::atomic<MediaDecoderInstance*> m_readerDecoder{nullptr};

    mutable std::mutex m_playlistMutex;
    std::vector<ListFileInfo> m_playlist;
    std::atomic<int> m_currentIndex{0};
    std::atomic<int> m_listMode{kSingle};
    std::atomic<bool> m_repeatOn{false};
    std::atomic<int> m_repeatFirst{0};
    std::atomic<int> m_repeatLast{0};

    std::atomic<int> m_state{kNone};
    std::atomic<int> m_speedIndex{4};
    std::atomic<bool> m_speedChanged{false};
    std::atomic<bool> m_seekRequest{false};
    std::atomic<int> m_seekTarget{0};
    std::atomic<int> m_prefetchState{kPrefetchNone};
    std::atomic<bool> m_switched{false};
    std::atomic<int> m_readerStatus{kReaderNotStarted};
    std::atomic<bool> m_readerAtEnd{false};
    // The largest frame read so far: the video pool's span is sized by it.
    std::atomic<uint32_t> m_largestFrame{0};
    std::atomic<bool> m_shutdown{false};

    PlaybackRings m_rings;
    EventMutex m_fileSwitchMutex;
    VideoFormat m_format{};
};

}  // namespace zr
