#include "engine/PlayCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/SkipRate.h"
#include "engine/SpeedTable.h"
#include "engine/SyncRules.h"
#include "platform/Trace.h"

namespace zr {
namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr unsigned kPrefetchDelayMs = 500;
// The longest a run waits for the reader's first frame: a run shows its
// first picture as soon as it is read, not after a fixed fill.
constexpr unsigned kFirstFrameWaitMs = 200;
// A waiting reader looks again at least this often, whatever wakes it.
constexpr unsigned kRingFullWaitMs = 50;

void Mark(AVIVideoFrame& frame, int index, int slot) {
    frame.Reserved[0] = index;
    frame.Reserved[1] = slot;
}
void Mark(AVIAudioChunk& chunk, int index, int slot) {
    chunk.Reserved0 = index;
    chunk.Reserved1 = slot;
}
int SlotOf(const AVIVideoFrame& frame) {
    return frame.Reserved[1];
}
int SlotOf(const AVIAudioChunk& chunk) {
    return chunk.Reserved1;
}

}  // namespace

PlayCtrl::PlayCtrl(EngineClock& clock) : m_clock(clock) {}

PlayCtrl::~PlayCtrl() {
    ShutdownThreads();
}

void PlayCtrl::ShutdownThreads() {
    m_shutdown.store(true);
    m_state.store(kStopped);
    TaskThread<PlaybackThread>::Stop();
    StopReader();
    StopPrefetch();
}

int PlayCtrl::DecoderSlot(const MediaDecoderInstance* decoder) const {
    if (decoder && decoder == m_decoders[1]) return 1;
    return 0;
}

MediaDecoderInstance* PlayCtrl::OtherDecoder(int activeSlot) const {
    return m_decoders[activeSlot == 0 ? 1 : 0];
}

size_t PlayCtrl::PlaylistSize() const {
    std::lock_guard<std::mutex> lock(m_playlistMutex);
    return m_playlist.size();
}

std::string PlayCtrl::PlaylistPath(int index) const {
    std::lock_guard<std::mutex> lock(m_playlistMutex);
    if (index < 0 || static_cast<size_t>(index) >= m_playlist.size()) return "";
    return m_playlist[static_cast<size_t>(index)].Path;
}

int PlayCtrl::LastPlaylistIndex() const {
    return static_cast<int>(PlaylistSize()) - 1;
}

bool PlayCtrl::IsOpen() const {
    MediaDecoderInstance* cur = m_current.load();
    return cur && cur->IsOpen();
}

void PlayCtrl::SetPlaylist(std::vector<ListFileInfo> list) {
    const bool empty = list.empty();
    {
        std::lock_guard<std::mutex> lock(m_playlistMutex);
        m_playlist = std::move(list);
    }
    m_repeatOn.store(false);
    m_currentIndex.store(0);
    if (!empty) m_listMode.store(kPlaylist);
}

int PlayCtrl::AttachDecoders(MediaDecoderInstance* a, MediaDecoderInstance* b) {
    if (m_state.load() == kPlaying) Stop();
    if (m_decoders[0] || m_decoders[1]) DetachDecoders();
    m_decoders[0] = a;
    m_decoders[1] = b;
    m_decoderIndex[0].store(0);
    m_decoderIndex[1].store(0);
    m_active.store(0);
    m_current.store(a);
    m_readerDecoder.store(a);
    m_state.store(kStopped);
    return 0;
}

int PlayCtrl::DetachDecoders() {
    StopPlaybackThread();
    StopPrefetch();
    for (auto* d : m_decoders)
        if (d) d->Close();
    m_decoders[0] = m_decoders[1] = nullptr;
    m_current.store(nullptr);
    m_readerDecoder.store(nullptr);
    m_state.store(kNone);
    return 0;
}

int PlayCtrl::OpenFile(const std::string& path) {
    MediaDecoderInstance* cur = m_current.load();
    if (!cur) return -1;
    StopPlaybackThread();
    // The prefetch may still be opening the other decoder from an earlier run.
    StopPrefetch();
    m_prefetchState.store(kPrefetchNone);
    if (cur->IsOpen()) cur->Close();
    const int r = cur->Open(path, true);
    if (r != 0) return r;
    const VideoFormat* format = cur->GetVideoFormat();
    if (!format || format->FormatId != kMjpeg) {
        cur->Close();
        return -2;
    }
    OnEvent(kEventOpened, reinterpret_cast<intptr_t>(cur));
    OnEvent(kEventTotalFrames, cur->GetTotalFrames());
    PresentFrameZero();
    return 0;
}

void PlayCtrl::JoinEndingPlayback() {
    TaskThread<PlaybackThread>::Stop();  // returns at once on the playback thread itself
}

void PlayCtrl::StopPlaybackThread() {
    if (m_state.load() == kPlaying) Stop();
    JoinEndingPlayback();
}

void PlayCtrl::PresentFrameZero() {
    MediaDecoderInstance* cur = m_current.load();
    if (!cur) return;
    AVIVideoFrame* frame = nullptr;
    if (cur->ReadVideoFrame(&frame) && frame) {
        NoteFrameSize(frame->Size);
        OnVideoFrame(frame);
    }
    if (frame) cur->FreeVideo(frame);
}

void PlayCtrl::NoteFrameSize(int32_t bytes) {
    const auto size = static_cast<uint32_t>(std::max(bytes, 0));
    uint32_t largest = m_largestFrame.load();
    while (size > largest && !m_largestFrame.compare_exchange_weak(largest, size)) {
    }
}

int PlayCtrl::OpenSingle(const std::string& path) {
    m_listMode.store(kSingle);
    const int r = OpenFile(path);
    m_state.store(r == 0 ? kStopped : kNone);
    return r;
}

int PlayCtrl::CloseFile() {
    MediaDecoderInstance* cur = m_current.load();
    if (!cur) return -1;
    StopPlaybackThread();
    StopPrefetch();
    cur->Close();
    OnEvent(kEventClosed, 0);
    return 0;
}

int PlayCtrl::Play() {
    if (!IsOpen()) return 1;
    if (m_state.load() != kPlaying) {
        // A playback thread that has just ended is still leaving; let it go
        // first so that the new one really starts.
        JoinEndingPlayback();
        m_state.store(kPlaying);
        TaskThread<PlaybackThread>::Start();
    }
    return 0;
}

int PlayCtrl::Pause() {
    if (m_state.load() != kPlaying) return 1;
    m_state.store(kPaused);
    TaskThread<PlaybackThread>::Stop();
    // A seek the playback thread asked for (a resync) and ended before doing
    // is done here: left pending, it would refuse every seek made while paused.
    MediaDecoderInstance* cur = m_current.load();
    if (m_seekRequest.load() && cur && cur->IsOpen()) {
        int target = cur->SeekVideo(static_cast<uint32_t>(std::max(m_seekTarget.load(), 0)));
        if (target < 0) target = 0;
        OnEvent(kEventSeek, target);
    }
    m_seekRequest.store(false);
    return 0;
}

int PlayCtrl::Stop() {
    if (!IsOpen()) return 1;
    const int state = m_state.load();
    if (state == kPlaying) {
        m_state.store(kStopped);
        TaskThread<PlaybackThread>::Stop();
        StopPrefetch();
    } else if (state == kPaused) {
        m_state.store(kStopped);
        OnEvent(kEventStopped, 0);
        SeekTo(0);
    }
    return 0;
}

int PlayCtrl::SeekTo(int frame) {
    MediaDecoderInstance* cur = m_current.load();
    if (!cur || !cur->IsOpen()) return 1;
    if (m_seekRequest.load()) return 0;
    if (m_state.load() == kPlaying) {
        m_seekTarget.store(frame);
        m_seekRequest.store(true);
        m_clock.WakeSleepers();  // the playback may be waiting for a frame's due time
        return frame;
    }
    JoinEndingPlayback();
    m_seekRequest.store(true);
    int target = cur->SeekVideo(static_cast<uint32_t>(std::max(frame, 0)));
    if (target < 0) target = 0;
    OnEvent(kEventSeek, target);
    m_seekRequest.store(false);
    PresentFrameZero();
    m_state.store(kPaused);
    return target;
}

int PlayCtrl::PlayIndex(int index) {
    const int size = static_cast<int>(PlaylistSize());
    if (size == 0 || index < 0 || index >= size) return -1;
    m_listMode.store(kPlaylist);
    m_currentIndex.store(index);
    if (m_repeatOn.load() && (index < m_repeatFirst.load() || index > m_repeatLast.load()))
        m_repeatOn.store(false);
    if (IsOpen()) CloseFile();
    m_decoderIndex[m_active.load()].store(index);
    const int r = OpenFile(PlaylistPath(index));
    m_state.store(r == 0 ? kStopped : kNone);
    return r;
}

int PlayCtrl::SetRepeatRange(int first, int last) {
    if (first < 0 || last > LastPlaylistIndex() || first > last) {
        m_repeatOn.store(false);
        return 0;
    }
    m_repeatFirst.store(first);
    m_repeatLast.store(last);
    m_repeatOn.store(true);
    return 1;
}

void PlayCtrl::SetSpeed(int s) {
    if (!speed::Valid(s) || s == m_speedIndex.load()) return;
    m_speedIndex.store(s);
    m_speedChanged.store(true);
}

bool PlayCtrl::StartReaderAndWait() {
    m_readerDecoder.store(m_current.load());
    m_readerStatus.store(kReaderNotStarted);
    TaskThread<ReaderThread>::Start();
    // The reader's first frame comes within a few milliseconds (a seek waits
    // for it): looked for every millisecond.
    while (m_readerStatus.load() == kReaderNotStarted) {
        if (PlaybackStopRequested()) return false;
        m_clock.Poll(1);
    }
    return true;
}

void PlayCtrl::RequestPrefetch(bool wait) {
    // One prefetch at a time: a late one would open the wrong recording.
    if (TaskThread<PrefetchThread>::IsRunning()) StopPrefetch();
    m_prefetchState.store(kPrefetchRequested);
    if (wait)
        TaskThread<PrefetchThread>::Start();
    else
        TaskThread<PrefetchThread>::StartNoWait();
}

bool PlayCtrl::WaitRingsEmpty() {
    // Every take wakes the reader, so it sees the rings run empty without
    // looking every 10 ms while the last seconds play.
    const auto empty = [this] { return m_rings.VideoCount() == 0 && m_rings.AudioCount() == 0; };
    while (!empty()) {
        if (TaskThread<ReaderThread>::WaitUnlessStopped(kRingFullWaitMs, empty)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Playback thread: takes frames out of the rings at their due times. It reads
// as its steps: start a run (the reader fills the rings), start a recording,
// play its frames; a seek or a return to normal speed starts a new run, the
// move into the next recording starts a recording, anything else ends.

// The playback thread's state for one Run.
struct PlayCtrl::PlaybackLoop {
    AVIVideoFrame video;    // V: the frame in hand
    AVIAudioChunk audio{};  // A: the chunk in hand
    bool haveVideo = false;
    bool haveAudio = false;
    int drop = 0;            // d: frames to drop when taking the next one
    bool audioWait = false;  // the output was not ready for the last chunk
    bool nextAudio = false;  // first chunk of the next recording handled
    bool noVideo = false;    // the last look found no frame
    int lastFrame = 0;       // frame number of the frame taken last
    int64_t lastPts = 0;
    int64_t shownPts = 0;        // of the frame presented last
    bool anchored = false;       // the frame's due time is already set (a recording's first frame)
    int speed = speed::kNormal;  // s
    double factor = 1.0;         // f
    int64_t origin = 0;          // B: the clock origin of the run
    int64_t frameNs = 0;         // D
    sync::RenderTime render;     // how long handing a frame over takes
    int64_t shownAt = 0;         // clock ns of the last picture handed over
    int skipped = 0;             // frames skipped as too late in this run
    int total = 0;
    int fps = 0;
};

void PlayCtrl::TakeVideo(PlaybackLoop& loop, int drop) {
    loop.anchored = false;
    loop.haveVideo = PopVideo(&loop.video, drop) != nullptr;
    if (loop.haveVideo) {
        loop.lastFrame = loop.video.FrameNumber;
        loop.lastPts = loop.video.Pts;
    }
}

void PlayCtrl::Anchor(PlaybackLoop& loop, int64_t pts) {
    loop.origin = NowNs() - static_cast<int64_t>(loop.factor * pts);
}

void PlayCtrl::Run(PlaybackThread*) {
    ZR_TRACE("ProcessBufferMode() Start , file index %d .. \n", m_currentIndex.load());
    OnEvent(kEventThreadStart, 0);
    m_switched.store(false);
    PlaybackLoop loop;
    loop.speed = m_speedIndex.load();
    loop.factor = speed::Factor(loop.speed);
    loop.origin = NowNs();

    bool running = StartRun(loop);
    while (running) {
        StartRecording(loop);
        switch (PlayFrames(loop)) {
            case LoopExit::Seek:
                SeekInRun(loop);
                running = StartRun(loop);
                break;
            case LoopExit::Restart:
                running = StartRun(loop);
                break;
            case LoopExit::NextRecording:
                SwitchRecording(loop);
                break;
            case LoopExit::Leave:
                if (m_state.load() == kPaused) {
                    StopReader();
                    if (m_seekRequest.load()) {
                        // A seek asked for while playing and not done yet is
                        // where the pause rests; left pending, it would refuse
                        // every seek made while paused.
                        SeekInRun(loop);
                    } else {
                        // Playing again resumes at the last frame taken.
                        m_current.load()->SeekVideo(static_cast<uint32_t>(loop.lastFrame));
                    }
                }
                running = false;
                break;
        }
    }
    EndRun();
}

// Starts the reader on the current decoder and takes the first frame.
bool PlayCtrl::StartRun(PlaybackLoop& loop) {
    if (!StartReaderAndWait()) return false;
    WaitForFirstFrame();
    // The run starts at the current speed; an earlier change is taken care of.
    m_speedChanged.store(false);
    loop.speed = m_speedIndex.load();
    loop.factor = speed::Factor(loop.speed);
    loop.haveAudio = false;
    loop.audioWait = false;
    loop.drop = 0;
    TakeVideo(loop, 0);
    if (const VideoFormat* vf = m_current.load()->GetVideoFormat()) m_format = *vf;
    Anchor(loop, loop.lastPts);
    return true;
}

// Takes the recording's timing and shows its first frame (or, after a move
// into it, lines its time up behind the last recording's).
void PlayCtrl::StartRecording(PlaybackLoop& loop) {
    MediaDecoderInstance* cur = m_current.load();
    const int64_t previousEnd = loop.shownPts + loop.frameNs;  // of the recording before a switch
    loop.frameNs = cur->GetFrameDuration();
    loop.total = cur->GetTotalFrames();
    loop.fps = cur->GetFrameRate();
    if (loop.haveVideo && m_switched.load()) {
        // The next recording's time line continues where the last one ended:
        // its first frame is due one frame after the last, not at once.
        loop.origin += static_cast<int64_t>(loop.factor * previousEnd) -
                       static_cast<int64_t>(loop.factor * loop.video.Pts);
        loop.lastFrame = loop.video.FrameNumber;
        loop.lastPts = loop.video.Pts;
        loop.anchored = true;
    } else if (loop.haveVideo) {
        Anchor(loop, loop.video.Pts);
        ShowFrame(loop);
    }
}

// The frames of one recording at their due times, until something else is to be done.
PlayCtrl::LoopExit PlayCtrl::PlayFrames(PlaybackLoop& loop) {
    for (;;) {
        const int status = m_readerStatus.load();
        // The last frame held after the reader finished is still shown.
        if (!(status == kReaderDelivering || (status == kReaderFinished && loop.haveVideo)))
            return LoopExit::Leave;
        if (m_seekRequest.load()) return LoopExit::Seek;
        if (m_speedChanged.exchange(false) && TakeSpeedChange(loop)) return LoopExit::Restart;
        if (!loop.haveAudio) loop.haveAudio = PopAudio(&loop.audio) != nullptr;
        if (!loop.haveVideo) TakeVideo(loop, loop.drop);
        if (!loop.haveAudio && !loop.haveVideo) m_clock.Poll(0);

        const int curSlot = DecoderSlot(m_current.load());
        if (loop.haveVideo && loop.video.FrameNumber == 0 && !m_switched.load() && !loop.anchored) {
            if (SlotOf(loop.video) != curSlot) return LoopExit::NextRecording;
            Anchor(loop, loop.video.Pts);
            loop.anchored = true;
        }
        if (loop.haveAudio) HandOverAudio(loop, curSlot);
        PresentOrWait(loop, VideoWait(loop));
        if (PlaybackStopRequested() || m_state.load() != kPlaying) return LoopExit::Leave;
    }
}

// A new speed: the time line is anchored again at the frame in hand; back at
// normal speed the run starts again there (true).
bool PlayCtrl::TakeSpeedChange(PlaybackLoop& loop) {
    loop.speed = m_speedIndex.load();
    loop.factor = speed::Factor(loop.speed);
    TakeVideo(loop, loop.drop);
    Anchor(loop, loop.haveVideo ? loop.video.Pts : loop.lastPts);
    int target = loop.haveVideo ? loop.video.FrameNumber : loop.lastFrame;
    m_seekTarget.store(target);
    OnEvent(kEventSpeed, loop.speed);
    if (loop.speed != speed::kNormal) return false;
    StopReader();
    target = m_current.load()->SeekVideo(static_cast<uint32_t>(target));
    m_seekTarget.store(target);
    return true;
}

// Hands the chunk in hand to the output when it is due: its latency pulls
// the clock origin, and a drift beyond the limit asks for a seek.
void PlayCtrl::HandOverAudio(PlaybackLoop& loop, int curSlot) {
    AVIAudioChunk& a = loop.audio;
    const int64_t elapsed = NowNs() - loop.origin;
    const bool sameDecoder = SlotOf(a) == (loop.haveVideo ? SlotOf(loop.video) : curSlot);
    if (!sameDecoder) {
        if (!loop.nextAudio) HandOverNextRecordingAudio(loop);
        return;
    }
    const double f = loop.factor;
    const int64_t diff = static_cast<int64_t>(f * a.Pts) - elapsed;
    const int64_t drift = static_cast<int64_t>(diff / (f * kNsPerMs));
    if (diff >= static_cast<int64_t>(f * 2500000000.0)) return;  // not due within 2.5 s
    // The output is not ready yet and the chunk is not due.
    if (loop.audioWait && elapsed < a.Pts) return;
    if (loop.speed != speed::kNormal) a.Data = nullptr;
    int64_t latency = 0;
    const int r = OnAudioChunk(&a, &latency);
    if (r == 0) {
        if (loop.speed == speed::kNormal) {
            const sync::AudioStep step = sync::AudioChunkStep(latency, drift);
            loop.origin += step.originShiftMs * kNsPerMs;
            if (step.resync) {
                ZR_TRACE("Audio drift ~~~~~~~~ %d , latency %d , a_delay %d , sync a/v \n",
                         static_cast<int>(step.originShiftMs), static_cast<int>(latency),
                         static_cast<int>(drift));
                m_seekTarget.store(loop.lastFrame);
                m_seekRequest.store(true);
            }
        }
        loop.haveAudio = false;
        loop.audioWait = false;
    } else if (r == kAudioNoClock) {
        loop.haveAudio = false;
        loop.audioWait = false;
    } else if (r == -1) {
        loop.audioWait = true;
        if (elapsed > a.Pts) loop.haveAudio = false;
    }
}

// The first chunk of the next recording while this one's frames still play:
// handed over once, and kept until the output's latency covers what is left.
void PlayCtrl::HandOverNextRecordingAudio(PlaybackLoop& loop) {
    if (loop.speed != speed::kNormal) loop.audio.Data = nullptr;
    int64_t latency = 0;
    if (OnAudioChunk(&loop.audio, &latency) == 0) {
        const int64_t left = (loop.total - loop.lastFrame) * loop.frameNs / kNsPerMs;
        if (latency > left - 500) {
            ZR_TRACE("MyAudio first audio ok, latency %d ,video time left %d , tf %d , vf %d \n",
                     static_cast<int>(latency), static_cast<int>(left), loop.total, loop.lastFrame);
            loop.haveAudio = false;
        } else {
            ZR_TRACE("MyAudio first audio wait, latency %d ,video time left %d , tf %d , vf %d \n",
                     static_cast<int>(latency), static_cast<int>(left), loop.total, loop.lastFrame);
        }
    }
    loop.nextAudio = true;
}

// How long until the frame in hand is due (0 without one); a late frame sets
// the frames to drop, and a stall after missing frames asks for a seek.
int64_t PlayCtrl::VideoWait(PlaybackLoop& loop) {
    if (!loop.haveVideo) return 0;
    const int64_t elapsed = NowNs() - loop.origin;
    // Handing over takes time (the picture is decoded on the way): start it
    // that much early, so the picture appears at its due time.
    const int64_t lead = sync::RenderLead(loop.render.Median(), loop.frameNs, loop.factor);
    const int64_t wait = static_cast<int64_t>(loop.factor * loop.video.Pts) - elapsed - lead;
    if (wait > 0) {
        loop.drop = 0;
        loop.noVideo = false;
        return wait;
    }
    const double frameNs = std::max<double>(static_cast<double>(loop.frameNs) * loop.factor, 1.0);
    loop.drop = static_cast<int>(static_cast<double>(-wait) / frameNs);
    if (sync::ResyncAfterStall(loop.noVideo, loop.video.FrameNumber, loop.drop, loop.fps,
                               loop.factor)) {
        ZR_TRACE("PlayCtrl::ProcessBufferMode - drop == %d after No Video Sync \n", loop.drop);
        m_seekTarget.store(loop.lastFrame);
        m_seekRequest.store(true);
    }
    loop.drop = sync::LateFrameDrops(-wait, loop.frameNs, loop.factor);
    loop.noVideo = false;
    return wait;
}

void PlayCtrl::PresentOrWait(PlaybackLoop& loop, int64_t wait) {
    if (wait > kNsPerMs) {
        // Not due yet: sleep the whole milliseconds of the wait and look
        // again, so the frame leaves within a millisecond of its due time
        // after one wake-up or two (halving the wait each time took six a
        // frame, each a context switch). Sleeps stay short enough for a stop
        // or a seek to be seen within a frame period. 1 ms is the shortest
        // sleep: a 0 ms one is a yield that spins until the frame is due.
        m_clock.Sleep(
            static_cast<unsigned>(std::clamp<int64_t>(wait / kNsPerMs, 1, int64_t{kMaxSleepMs})));
    } else if (loop.haveVideo) {
        // A picture that would appear too late is skipped (the sound goes on
        // and the picture catches up) rather than shown behind the sound,
        // unless the picture has stood still too long already.
        if (wait < 0 &&
            sync::SkipLateFrame(-wait, NowNs() - loop.shownAt, loop.frameNs, loop.factor)) {
            ++loop.skipped;
            loop.haveVideo = false;
            return;
        }
        ShowFrame(loop);
    } else {
        ZR_TRACE("PlayCtrl::ProcessBufferMode - @@@@@@@@@@@@@ No Video DATA @@@@@@@@@@@@@ \n");
        m_clock.Sleep(static_cast<unsigned>(std::min<double>(
            static_cast<double>(loop.frameNs) / kNsPerMs * loop.factor, kMaxSleepMs)));
        loop.noVideo = true;
    }
}

// Hands the frame in hand over and notes how long that took.
void PlayCtrl::ShowFrame(PlaybackLoop& loop) {
    const int64_t before = NowNs();
    loop.shownPts = loop.video.Pts;
    if (OnVideoFrame(&loop.video) == 0) loop.haveVideo = false;
    loop.shownAt = NowNs();
    loop.render.Add(loop.shownAt - before);
}

// After the reader started: wait until its first frame is in the ring (or it
// finished, or a stop came), so the run shows its first picture at once.
void PlayCtrl::WaitForFirstFrame() {
    for (unsigned waited = 0; waited < kFirstFrameWaitMs; ++waited) {
        if (m_rings.VideoCount() > 0 || m_readerStatus.load() == kReaderFinished ||
            PlaybackStopRequested())
            return;
        m_clock.Poll(1);
    }
}

void PlayCtrl::SeekInRun(PlaybackLoop&) {
    int target = m_seekTarget.load();
    ZR_TRACE("PlayCtrl::ProcessBufferMode() Seek to %d \n", target);
    StopReader();
    const int reached = m_current.load()->SeekVideo(static_cast<uint32_t>(std::max(target, 0)));
    if (reached >= 0) target = reached;
    OnEvent(kEventSeek, target);
    m_seekRequest.store(false);
}

// The reader is already in the next recording (the frame in hand is its
// first): present from the other decoder of the pair.
void PlayCtrl::SwitchRecording(PlaybackLoop& loop) {
    OnEvent(kEventBeforeNext, 0);
    MediaDecoderInstance* old = m_current.load();
    old->Close();
    OnEvent(kEventClosed, 0);
    const int newSlot = SlotOf(loop.video);
    const int index = m_decoderIndex[newSlot].load();
    m_currentIndex.store(index);
    {
        std::lock_guard<EventMutex> lock(m_fileSwitchMutex);
        MediaDecoderInstance* next = m_decoders[newSlot];
        m_current.store(next);
        m_active.store(newSlot);
        OnEvent(kEventOpened, reinterpret_cast<intptr_t>(next));
        OnEvent(kEventTotalFrames, next->GetTotalFrames());
        OnEvent(kEventIndex, index);
    }
    m_switched.store(true);
    loop.nextAudio = false;
}

void PlayCtrl::EndRun() {
    StopReader();
    m_readerStatus.store(kReaderNotStarted);
    if (m_shutdown.load()) return;
    switch (m_state.load()) {
        case kPlaying:
            m_state.store(kStopped);
            OnEvent(kEventEnd, 0);
            SeekTo(0);
            ZR_TRACE("PlayCtrl::ProcessBufferMode END \n");
            break;
        case kPaused:
            OnEvent(kEventPaused, 0);
            ZR_TRACE("PlayCtrl::ProcessBufferMode PAUSE \n");
            break;
        case kStopped:
            OnEvent(kEventStopped, 0);
            SeekTo(0);
            ZR_TRACE("PlayCtrl::ProcessBufferMode STOP \n");
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Prefetch thread: opens the next recording of the playlist in the decoder
// the playback is not using.
void PlayCtrl::Run(PrefetchThread*) {
    const int active = m_active.load();
    for (unsigned waited = 0; waited < kPrefetchDelayMs; waited += 10) {
        if (PrefetchStopRequested()) {
            m_prefetchState.store(kPrefetchNone);
            return;
        }
        m_clock.Poll(10);
    }
    m_prefetchState.store(kPrefetchOpening);
    const int current = m_currentIndex.load();
    const bool repeat = m_repeatOn.load();
    if (repeat || current < LastPlaylistIndex()) {
        const int next =
            (repeat && current >= m_repeatLast.load()) ? m_repeatFirst.load() : current + 1;
        const int slot = active == 0 ? 1 : 0;
        MediaDecoderInstance* other = m_decoders[slot];
        const std::string path = PlaylistPath(next);
        if (other && !path.empty()) {
            other->Close();
            m_decoderIndex[slot].store(next);
            if (other->Open(path, true) == 0) {
                const VideoFormat* vf = other->GetVideoFormat();
                if (vf && vf->FormatId == kMjpeg && other->GetTotalFrames() >= 1) {
                    m_prefetchState.store(kPrefetchReady);
                    return;
                }
                other->Close();
            }
        }
    }
    m_prefetchState.store(kPrefetchNone);
}

// ---------------------------------------------------------------------------
// Reader thread: reads frames and chunks ahead into the rings.
// The reader thread's state that lasts from one recording to the next.
struct PlayCtrl::ReaderLoop {
    bool restart = true;      // the read rate is measured afresh
    bool switchWait = false;  // reading the next recording before the playback moved on
    int lastFps = -1;
    int lastWidth = -1;
    int lastHeight = -1;
    double targetRate = 1;  // R: frames per second the playback takes at the current speed
    SkipRate skip;
    int speed = 0;  // s': the speed the rate was set for
};

// The reader thread's state while it reads one recording.
struct PlayCtrl::RecordingRead {
    MediaDecoderInstance* decoder = nullptr;
    int slot = 0;    // of the decoder in the pair
    int marker = 0;  // playlist index the entries carry
    int fps = 1;
    // Rate measurement: since `start` (clock ms) frames `first` to `last` were read.
    int64_t start = 0;
    int first = 0;
    int last = 0;
    int k = 0;          // frames to skip at the next video read
    int dropOut = 0;    // frames the playback dropped, reported by the last store
    int extraSkip = 0;  // the fixed skip of the fast speeds
    AVIVideoFrame video;
    AVIAudioChunk audio{};
    bool audioEnded = false, videoEnded = false;
    bool audioWaiting = false, videoWaiting = false;  // read, not yet in the ring

    bool Done() const { return audioEnded && videoEnded && !audioWaiting && !videoWaiting; }
    void RestartMeasurement(int64_t now) {
        start = now;
        first = last;
    }
};

namespace {

// One pool of the rings, as the reader writes it.
struct PoolSide {
    uint8_t* (PlaybackRings::*writePointer)() const;
    bool (PlaybackRings::*advance)(uint32_t);
    bool (PlaybackRings::*canWrap)() const;
    void (PlaybackRings::*wrap)();
};
constexpr PoolSide kVideoPool{&PlaybackRings::VideoWritePointer, &PlaybackRings::AdvanceVideo,
                              &PlaybackRings::CanWrapVideo, &PlaybackRings::WrapVideo};
constexpr PoolSide kAudioPool{&PlaybackRings::AudioWritePointer, &PlaybackRings::AdvanceAudio,
                              &PlaybackRings::CanWrapAudio, &PlaybackRings::WrapAudio};

uint32_t PoolBytes(const AVIVideoFrame& frame) {
    return static_cast<uint32_t>(frame.Size);
}
uint32_t PoolBytes(const AVIAudioChunk& chunk) {
    return static_cast<uint32_t>(chunk.Size + chunk.UserDataSize);
}

}  // namespace

// Reader thread: reads each recording's frames and chunks ahead into the
// rings, then goes on into the next recording of the playlist.
void PlayCtrl::Run(ReaderThread*) {
    // The pool holds what this run reads ahead at its speed, no more.
    MediaDecoderInstance* dec = m_readerDecoder.load();
    m_rings.SetVideoSpan(PlaybackRings::VideoSpanFor(
        m_largestFrame.load(), dec ? dec->GetFrameRate() : 30, m_speedIndex.load()));
    m_rings.ResetRings();
    if (m_listMode.load() == kPlaylist) RequestPrefetch(false);
    ReaderLoop loop;
    loop.speed = m_speedIndex.load();
    do {
        ReadRecording(loop);
    } while (ContinueWithNextRecording(loop));
    FinishReading();
}

// One recording until both streams ended (or a stop), skipping frames when
// the reads fall behind the rate the playback takes.
void PlayCtrl::ReadRecording(ReaderLoop& loop) {
    RecordingRead read = BeginRecording(loop);
    while (!ReaderStopRequested() && !read.Done()) {
        FollowSpeed(loop, read);
        ReadAhead(read);
        read.k = 0;
        if (!m_rings.FillFlag()) read.RestartMeasurement(m_clock.NowMs());
        MeasureReadRate(loop, read);
        StoreFrame(loop, read);
        AnnounceDelivering(loop);
        PaceOrSkip(loop, read, m_rings.Taken());
    }
    m_readerAtEnd.store(read.Done());
}

// The recording's decoder and marker; a new frame rate or picture size
// starts the rate window afresh.
PlayCtrl::RecordingRead PlayCtrl::BeginRecording(ReaderLoop& loop) {
    RecordingRead read;
    m_readerAtEnd.store(false);
    read.decoder = m_readerDecoder.load();
    read.slot = DecoderSlot(read.decoder);
    read.marker = m_decoderIndex[read.slot].load();
    read.fps = std::max(read.decoder->GetFrameRate(), 1);
    read.start = m_clock.NowMs();
    const VideoFormat* vf = read.decoder->GetVideoFormat();
    loop.speed = m_speedIndex.load();
    if (read.fps != loop.lastFps ||
        (vf && (vf->Width != loop.lastWidth || vf->Height != loop.lastHeight))) {
        loop.targetRate = read.fps / speed::Factor(loop.speed);
        loop.skip.NewFormat(read.fps);
        loop.lastFps = read.fps;
        loop.lastWidth = vf ? vf->Width : 0;
        loop.lastHeight = vf ? vf->Height : 0;
    }
    loop.skip.ClearSkips();
    return read;
}

void PlayCtrl::FollowSpeed(ReaderLoop& loop, RecordingRead& read) {
    const int s = m_speedIndex.load();
    if (s == loop.speed) return;
    loop.speed = s;
    loop.targetRate = read.fps / speed::Factor(std::max(s, speed::kNormal));
    read.RestartMeasurement(m_clock.NowMs());
    loop.restart = true;
}

// Reads one block (an audio chunk or a video frame) into its pool at the
// write pointer, under the file-switch mutex, marks it, and moves the write
// pointer past it, wrapping the pool once the playback has freed its start.
// False: the stream has ended.
template <typename Block, typename Pool, typename ReadFn>
bool PlayCtrl::ReadBlock(Block& block, const Pool& pool, uint32_t capacity,
                         const RecordingRead& read, ReadFn readInto) {
    block = Block{};
    block.Data = (m_rings.*pool.writePointer)();
    block.Capacity = capacity;
    bool got = false;
    {
        std::lock_guard<EventMutex> lock(m_fileSwitchMutex);
        got = readInto(&block);
    }
    if (!got) return false;
    Mark(block, read.marker, read.slot);
    if ((m_rings.*pool.advance)(PoolBytes(block))) {
        // The playback frees the pool's start one frame at a time and wakes
        // the reader at each; looking every millisecond instead would wake it
        // a thousand times a second for as long as the pool stays full.
        const auto canWrap = [&] { return (m_rings.*pool.canWrap)(); };
        while (!canWrap() && !ReaderStopRequested())
            TaskThread<ReaderThread>::WaitUnlessStopped(kRingFullWaitMs, canWrap);
        (m_rings.*pool.wrap)();
    }
    return true;
}

// The next chunk and frame into the pools (each when none is waiting for
// its ring and its pool has room); the chunk goes into its ring at once.
void PlayCtrl::ReadAhead(RecordingRead& read) {
    MediaDecoderInstance* dec = read.decoder;
    if (!read.audioWaiting && !read.audioEnded && m_rings.AudioRoom()) {
        read.audioWaiting =
            ReadBlock(read.audio, kAudioPool, PlaybackRings::kAudioChunkCapacity, read,
                      [dec](AVIAudioChunk* c) { return dec->ReadAudioInto(c) != nullptr; });
        read.audioEnded = !read.audioWaiting;
    }
    if (!read.videoWaiting && !read.videoEnded && m_rings.VideoRoom()) {
        const int skip = read.k;
        read.videoWaiting = ReadBlock(
            read.video, kVideoPool, PlaybackRings::kVideoSlack, read,
            [dec, skip](AVIVideoFrame* v) { return dec->ReadVideoInto(v, skip) != nullptr; });
        read.videoEnded = !read.videoWaiting;
        if (read.videoWaiting) {
            read.last = read.video.FrameNumber;
            NoteFrameSize(read.video.Size);
        }
    }
    if (read.audioWaiting && PushAudio(read.audio) == 0) read.audioWaiting = false;
}

// The read rate over the last scaled second decides how many frames to skip.
void PlayCtrl::MeasureReadRate(ReaderLoop& loop, RecordingRead& read) {
    const int64_t now = m_clock.NowMs();
    const double scaledMs = static_cast<double>(now - read.start) / speed::Factor(loop.speed);
    if (scaledMs <= 1000) return;
    loop.skip.Measure((read.last - read.first) / (scaledMs / 1000.0),
                      m_rings.VideoCount() / loop.targetRate);
    read.RestartMeasurement(now);
    loop.restart = false;
}

// The frame waiting for the ring goes in; the frames the playback dropped
// meanwhile come back as the drop count.
void PlayCtrl::StoreFrame(ReaderLoop& loop, RecordingRead& read) {
    if (!read.videoWaiting) return;
    int drop = 0;
    if (PushVideo(read.video, &drop) != 0) return;
    read.videoWaiting = false;
    read.dropOut = drop;
    read.k = loop.skip.AfterStored(loop.speed > speed::kNormal);
}

// Something is in the rings: the playback may go. A playback that moved into
// the recording being read lets the prefetch open the one after it.
void PlayCtrl::AnnounceDelivering(ReaderLoop& loop) {
    m_readerStatus.store(kReaderDelivering);
    if (!m_switched.load()) return;
    if (m_listMode.load() == kPlaylist) RequestPrefetch(true);
    m_switched.store(false);
    loop.switchWait = false;
}

// With a second's worth queued the reader waits for room; otherwise, at the
// fast speeds, it skips what the playback would drop anyway.
void PlayCtrl::PaceOrSkip(ReaderLoop& loop, RecordingRead& read, uint64_t takenBefore) {
    read.k += loop.skip.SkipN();
    if (m_rings.VideoCount() > loop.targetRate) {
        WaitForRoom(read.audioWaiting || read.audioEnded || !m_rings.AudioRoom(),
                    read.videoWaiting || read.videoEnded || !m_rings.VideoRoom(), takenBefore);
    } else if (!loop.restart && read.extraSkip == 0) {
        read.extraSkip = static_cast<int>(1.0 / speed::Factor(loop.speed)) - 1;
        read.k += read.dropOut;
        read.dropOut = 0;
    }
    read.k += read.extraSkip;
}

// The rings hold enough. While either stream can still move, look again
// after a millisecond; when neither can until the playback side takes
// something, sleep until it does (a full ring would otherwise be polled a
// thousand times a second for as long as playback runs).
void PlayCtrl::WaitForRoom(bool audioBlocked, bool videoBlocked, uint64_t takenBefore) {
    if (!audioBlocked || !videoBlocked) {
        m_clock.Poll(1);
        return;
    }
    TaskThread<ReaderThread>::WaitUnlessStopped(kRingFullWaitMs,
                                                [&] { return m_rings.Taken() != takenBefore; });
}

// After a recording: true when the reader goes on in the next one (the
// prefetch thread opened it), false when reading is over.
bool PlayCtrl::ContinueWithNextRecording(ReaderLoop& loop) {
    if (loop.switchWait) {
        while (!m_switched.load() && !ReaderStopRequested()) m_clock.Poll(10);
        if (!ReaderStopRequested()) {
            m_switched.store(false);
            loop.switchWait = false;
            RequestPrefetch(true);
        }
    }
    if (ReaderStopRequested() || m_listMode.load() == kSingle) return false;

    // Next recording of the playlist.
    for (;;) {
        while (m_prefetchState.load() > 0) {
            if (ReaderStopRequested()) return false;
            m_clock.Poll(10);
        }
        if (m_prefetchState.load() == kPrefetchReady) {
            m_prefetchState.store(kPrefetchNone);
            const int slot = DecoderSlot(m_readerDecoder.load()) == 0 ? 1 : 0;
            MediaDecoderInstance* other = m_decoders[slot];
            if (!other || other->GetTotalFrames() < 1) return false;
            m_readerDecoder.store(other);
            loop.switchWait = true;
            return true;
        }
        // The next recording could not be opened: skip it.
        int index = m_currentIndex.load();
        if (m_repeatOn.load()) {
            if (m_repeatFirst.load() == m_repeatLast.load()) return false;
            if (!WaitRingsEmpty()) return false;
            index = index + 1 > m_repeatLast.load() ? m_repeatFirst.load() : index + 1;
        } else {
            if (index >= LastPlaylistIndex()) return false;
            if (!WaitRingsEmpty()) return false;
            index += 1;
        }
        m_currentIndex.store(index);
        OnEvent(kEventTotalFrames, 0);
        OnEvent(kEventIndex, index);
        RequestPrefetch(false);
    }
}

void PlayCtrl::FinishReading() {
    WaitRingsEmpty();
    if (m_prefetchState.load() > 0 || TaskThread<PrefetchThread>::IsRunning()) StopPrefetch();
    m_prefetchState.store(kPrefetchNone);
    m_readerStatus.store(kReaderFinished);
}

}  // namespace zr
