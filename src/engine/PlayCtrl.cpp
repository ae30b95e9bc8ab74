#include "engine/PlayCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/SpeedTable.h"
#include "engine/SyncRules.h"
#include "platform/Trace.h"

namespace zr {
namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int kRateWindow = 20;
constexpr unsigned kPrefetchDelayMs = 500;
constexpr unsigned kReaderSettleMs = 200;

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
    TaskThread<PlayCtrl>::Stop();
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
    if (m_state.load() == kPlaying) Stop();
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
    if (m_state.load() == kPlaying) Stop();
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

void PlayCtrl::PresentFrameZero() {
    MediaDecoderInstance* cur = m_current.load();
    if (!cur) return;
    AVIVideoFrame* frame = nullptr;
    if (cur->ReadVideoFrame(&frame) && frame) OnVideoFrame(frame);
    if (frame) cur->FreeVideo(frame);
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
    if (m_state.load() == kPlaying) Stop();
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
        TaskThread<PlayCtrl>::Stop();
        m_state.store(kPlaying);
        TaskThread<PlayCtrl>::Start();
    }
    return 0;
}

int PlayCtrl::Pause() {
    if (m_state.load() != kPlaying) return 1;
    m_state.store(kPaused);
    TaskThread<PlayCtrl>::Stop();
    return 0;
}

int PlayCtrl::Stop() {
    if (!IsOpen()) return 1;
    const int state = m_state.load();
    if (state == kPlaying) {
        m_state.store(kStopped);
        TaskThread<PlayCtrl>::Stop();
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
        return frame;
    }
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
    TaskThread<char>::Start();
    while (m_readerStatus.load() == kReaderNotStarted) {
        if (PlaybackStopRequested()) return false;
        m_clock.Poll(10);
    }
    return true;
}

void PlayCtrl::RequestPrefetch(bool wait) {
    // One prefetch at a time: a late one would open the wrong recording.
    if (TaskThread<int>::IsRunning()) StopPrefetch();
    m_prefetchState.store(kPrefetchRequested);
    if (wait)
        TaskThread<int>::Start();
    else
        TaskThread<int>::StartNoWait();
}

bool PlayCtrl::WaitRingsEmpty() {
    while (m_rings.VideoCount() > 0 || m_rings.AudioCount() > 0) {
        if (ReaderStopRequested()) return false;
        m_clock.Poll(10);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Playback thread: takes frames out of the rings at their due times.
void PlayCtrl::Run(PlayCtrl*) {
    ZR_TRACE("ProcessBufferMode() Start , file index %d .. \n", m_currentIndex.load());
    OnEvent(kEventThreadStart, 0);
    m_switched.store(false);

    AVIVideoFrame V;
    AVIAudioChunk A{};
    bool haveV = false, haveA = false;
    int d = 0;
    bool audioWait = false, nextAudio = false, noVideo = false;
    int lastFrame = 0;
    int64_t lastPts = 0;
    int64_t shownPts = 0;    // of the frame presented last
    bool anchoredV = false;  // V's due time is already set (a recording's first frame)
    int s = m_speedIndex.load();
    double f = speed::Factor(s);
    int64_t B = NowNs();
    int64_t D = 0;
    int total = 0, fps = 0;

    auto takeVideo = [&](int drop) {
        anchoredV = false;
        haveV = PopVideo(&V, drop) != nullptr;
        if (haveV) {
            lastFrame = V.FrameNumber;
            lastPts = V.Pts;
        }
    };
    auto anchor = [&](int64_t pts) { B = NowNs() - static_cast<int64_t>(f * pts); };

startRun:
    if (!StartReaderAndWait()) goto end;
    m_clock.Poll(kReaderSettleMs);
    // The run starts at the current speed; an earlier change is taken care of.
    m_speedChanged.store(false);
    s = m_speedIndex.load();
    f = speed::Factor(s);
    haveA = false;
    audioWait = false;
    d = 0;
    takeVideo(0);
    if (const VideoFormat* vf = m_current.load()->GetVideoFormat()) m_format = *vf;
    anchor(lastPts);

startRecording : {
    MediaDecoderInstance* cur = m_current.load();
    const int64_t previousEnd = shownPts + D;  // of the recording before a switch
    D = cur->GetFrameDuration();
    total = cur->GetTotalFrames();
    fps = cur->GetFrameRate();
    if (haveV && m_switched.load()) {
        // The next recording's time line continues where the last one ended:
        // its first frame is due one frame after the last, not at once.
        B += static_cast<int64_t>(f * previousEnd) - static_cast<int64_t>(f * V.Pts);
        lastFrame = V.FrameNumber;
        lastPts = V.Pts;
        anchoredV = true;
    } else if (haveV) {
        anchor(V.Pts);
        shownPts = V.Pts;
        if (OnVideoFrame(&V) == 0) haveV = false;
    }
}

    for (;;) {
        const int status = m_readerStatus.load();
        // The last frame held after the reader finished is still shown.
        if (!(status == kReaderDelivering || (status == kReaderFinished && haveV))) break;
        if (m_seekRequest.load()) goto seek;
        if (m_speedChanged.exchange(false)) {
            s = m_speedIndex.load();
            f = speed::Factor(s);
            takeVideo(d);
            anchor(haveV ? V.Pts : lastPts);
            int target = haveV ? V.FrameNumber : lastFrame;
            m_seekTarget.store(target);
            OnEvent(kEventSpeed, s);
            if (s == speed::kNormal) {
                StopReader();
                target = m_current.load()->SeekVideo(static_cast<uint32_t>(target));
                m_seekTarget.store(target);
                goto startRun;
            }
        }
        if (!haveA) haveA = PopAudio(&A) != nullptr;
        if (!haveV) takeVideo(d);
        if (!haveA && !haveV) m_clock.Poll(0);

        const int curSlot = DecoderSlot(m_current.load());
        if (haveV && V.FrameNumber == 0 && !m_switched.load() && !anchoredV) {
            if (SlotOf(V) != curSlot) goto switchRecording;
            anchor(V.Pts);
            anchoredV = true;
        }

        // Audio.
        if (haveA) {
            const int64_t elapsed = NowNs() - B;
            const bool sameDecoder = SlotOf(A) == (haveV ? SlotOf(V) : curSlot);
            if (sameDecoder) {
                const int64_t diff = static_cast<int64_t>(f * A.Pts) - elapsed;
                const int64_t drift = static_cast<int64_t>(diff / (f * kNsPerMs));
                if (diff < static_cast<int64_t>(f * 2500000000.0)) {
                    if (audioWait && elapsed < A.Pts) {
                        // the output is not ready yet and the chunk is not due
                    } else {
                        if (s != speed::kNormal) A.Data = nullptr;
                        int64_t latency = 0;
                        const int r = OnAudioChunk(&A, &latency);
                        if (r == 0) {
                            if (s == speed::kNormal) {
                                const sync::AudioStep step = sync::AudioChunkStep(latency, drift);
                                B += step.originShiftMs * kNsPerMs;
                                if (step.resync) {
                                    ZR_TRACE(
                                        "Audio drift ~~~~~~~~ %d , latency %d , a_delay %d , "
                                        "sync a/v \n",
                                        static_cast<int>(step.originShiftMs),
                                        static_cast<int>(latency), static_cast<int>(drift));
                                    m_seekTarget.store(lastFrame);
                                    m_seekRequest.store(true);
                                }
                            }
                            haveA = false;
                            audioWait = false;
                        } else if (r == kAudioNoClock) {
                            haveA = false;
                            audioWait = false;
                        } else if (r == -1) {
                            audioWait = true;
                            if (elapsed > A.Pts) haveA = false;
                        }
                    }
                }
            } else if (!nextAudio) {
                if (s != speed::kNormal) A.Data = nullptr;
                int64_t latency = 0;
                if (OnAudioChunk(&A, &latency) == 0) {
                    const int64_t left = (total - lastFrame) * D / kNsPerMs;
                    if (latency > left - 500) {
                        ZR_TRACE(
                            "MyAudio first audio ok, latency %d ,video time left %d , tf %d , vf "
                            "%d \n",
                            static_cast<int>(latency), static_cast<int>(left), total, lastFrame);
                        haveA = false;
                    } else {
                        ZR_TRACE(
                            "MyAudio first audio wait, latency %d ,video time left %d , tf %d , "
                            "vf %d \n",
                            static_cast<int>(latency), static_cast<int>(left), total, lastFrame);
                    }
                }
                nextAudio = true;
            }
        }

        // Video.
        int64_t wait = 0;
        if (haveV) {
            const int64_t elapsed = NowNs() - B;
            wait = static_cast<int64_t>(f * V.Pts) - elapsed;
            if (wait > 0) {
                d = 0;
                noVideo = false;
            } else {
                const double frameNs = std::max<double>(static_cast<double>(D) * f, 1.0);
                d = static_cast<int>(static_cast<double>(-wait) / frameNs);
                if (sync::ResyncAfterStall(noVideo, V.FrameNumber, d, fps, f)) {
                    ZR_TRACE("PlayCtrl::ProcessBufferMode - drop == %d after No Video Sync \n", d);
                    m_seekTarget.store(lastFrame);
                    m_seekRequest.store(true);
                }
                d = sync::LateFrameDrops(-wait, D, f);
                noVideo = false;
            }
        }

        if (wait > kNsPerMs) {
            // Not due yet: sleep half the wait and look again, so the frame
            // leaves within a millisecond of its due time.
            // Sleeps are short enough for a stop to be seen at once.
            m_clock.Sleep(
                static_cast<unsigned>(std::min<int64_t>(wait / 2 / kNsPerMs, kMaxSleepMs)));
        } else if (haveV) {
            shownPts = V.Pts;
            if (OnVideoFrame(&V) == 0) haveV = false;
        } else {
            ZR_TRACE("PlayCtrl::ProcessBufferMode - @@@@@@@@@@@@@ No Video DATA @@@@@@@@@@@@@ \n");
            m_clock.Sleep(static_cast<unsigned>(
                std::min<double>(static_cast<double>(D) / kNsPerMs * f, kMaxSleepMs)));
            noVideo = true;
        }

        if (PlaybackStopRequested() || m_state.load() != kPlaying) break;
    }
    if (m_state.load() == kPaused) {
        StopReader();
        m_current.load()->SeekVideo(static_cast<uint32_t>(lastFrame));
    }
    goto end;

seek : {
    int target = m_seekTarget.load();
    ZR_TRACE("PlayCtrl::ProcessBufferMode() Seek to %d \n", target);
    StopReader();
    const int reached = m_current.load()->SeekVideo(static_cast<uint32_t>(std::max(target, 0)));
    if (reached >= 0) target = reached;
    OnEvent(kEventSeek, target);
    m_seekRequest.store(false);
    goto startRun;
}

switchRecording : {
    OnEvent(kEventBeforeNext, 0);
    MediaDecoderInstance* old = m_current.load();
    old->Close();
    OnEvent(kEventClosed, 0);
    const int newSlot = SlotOf(V);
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
    nextAudio = false;
    goto startRecording;
}

end:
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
void PlayCtrl::Run(int*) {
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
void PlayCtrl::Run(char*) {
    m_rings.ResetRings();
    if (m_listMode.load() == kPlaylist) RequestPrefetch(false);

    bool restart = true;
    bool switchWait = false;
    int lastFps = -1, lastWidth = -1, lastHeight = -1;
    double R = 1;
    double window[kRateWindow] = {};
    AVIVideoFrame vrec;
    AVIAudioChunk arec{};
    int sPrime = m_speedIndex.load();

perRecording : {
    MediaDecoderInstance* dec = m_readerDecoder.load();
    const int slot = DecoderSlot(dec);
    const int marker = m_decoderIndex[slot].load();
    const VideoFormat* vf = dec->GetVideoFormat();
    const int fps = std::max(dec->GetFrameRate(), 1);
    sPrime = m_speedIndex.load();
    if (fps != lastFps || (vf && (vf->Width != lastWidth || vf->Height != lastHeight))) {
        R = fps / speed::Factor(sPrime);
        std::fill(std::begin(window), std::end(window), static_cast<double>(fps));
        lastFps = fps;
        lastWidth = vf ? vf->Width : 0;
        lastHeight = vf ? vf->Height : 0;
    }
    int64_t start = m_clock.NowMs();
    int first = 0, last = 0, windowPos = 0;
    int skipN = 0, skipEvery = 0, skipCount = 0, extraSkip = 0;
    int k = 0, dropOut = 0;
    bool audioEnded = false, videoEnded = false;
    bool audioWaiting = false, videoWaiting = false;
    auto restartMeasurement = [&] {
        start = m_clock.NowMs();
        first = last;
    };

    while (!ReaderStopRequested() &&
           !(audioEnded && videoEnded && !audioWaiting && !videoWaiting)) {
        const int s = m_speedIndex.load();
        if (s != sPrime) {
            sPrime = s;
            R = fps / speed::Factor(std::max(s, speed::kNormal));
            restartMeasurement();
            restart = true;
        }
        // Audio into the pool.
        if (!audioWaiting && !audioEnded && m_rings.AudioRoom()) {
            arec = AVIAudioChunk{};
            arec.Data = m_rings.AudioWritePointer();
            arec.Capacity = PlaybackRings::kAudioChunkCapacity;
            AVIAudioChunk* got;
            {
                std::lock_guard<EventMutex> lock(m_fileSwitchMutex);
                got = dec->ReadAudioInto(&arec);
            }
            if (got) {
                Mark(arec, marker, slot);
                audioWaiting = true;
                if (m_rings.AdvanceAudio(static_cast<uint32_t>(arec.Size + arec.UserDataSize))) {
                    while (!m_rings.CanWrapAudio() && !ReaderStopRequested()) m_clock.Poll(1);
                    m_rings.WrapAudio();
                }
            } else {
                audioEnded = true;
            }
        }
        // Video into the pool.
        if (!videoWaiting && !videoEnded && m_rings.VideoRoom()) {
            vrec = AVIVideoFrame();
            vrec.Data = m_rings.VideoWritePointer();
            vrec.Capacity = PlaybackRings::kVideoSlack;
            AVIVideoFrame* got;
            {
                std::lock_guard<EventMutex> lock(m_fileSwitchMutex);
                got = dec->ReadVideoInto(&vrec, k);
            }
            if (got) {
                last = vrec.FrameNumber;
                Mark(vrec, marker, slot);
                videoWaiting = true;
                if (m_rings.AdvanceVideo(static_cast<uint32_t>(vrec.Size))) {
                    while (!m_rings.CanWrapVideo() && !ReaderStopRequested()) m_clock.Poll(1);
                    m_rings.WrapVideo();
                }
            } else {
                videoEnded = true;
            }
        }
        if (audioWaiting && PushAudio(arec) == 0) audioWaiting = false;

        k = 0;
        if (!m_rings.FillFlag()) restartMeasurement();

        // Read rate over the last scaled second decides how many frames to skip.
        const double f = speed::Factor(sPrime);
        const double scaledMs = static_cast<double>(m_clock.NowMs() - start) / f;
        if (scaledMs > 1000) {
            window[windowPos] = (last - first) / (scaledMs / 1000.0);
            windowPos = (windowPos + 1) % kRateWindow;
            double P = 0;
            for (double w : window) P += w;
            P /= kRateWindow;
            const double queued = m_rings.VideoCount() / R;
            if (queued < 8) P += queued - 10;
            if (P < 10) P = 10;
            if (P < fps / 2.0) {
                skipN = static_cast<int>(fps / P) + 1;
                skipEvery = 0;
            } else if (P < fps) {
                skipEvery = static_cast<int>(fps / (fps - P));
                skipN = 0;
            } else {
                skipN = skipEvery = 0;
            }
            restartMeasurement();
            restart = false;
        }

        if (videoWaiting) {
            int drop = 0;
            if (PushVideo(vrec, &drop) == 0) {
                videoWaiting = false;
                dropOut = drop;
                if (sPrime > speed::kNormal && skipEvery > 0) {
                    if (--skipCount <= 0) {
                        k = 1;
                        skipCount = skipEvery;
                    }
                } else if (skipN > 0) {
                    k = skipN;
                }
            }
        }

        m_readerStatus.store(kReaderDelivering);
        if (m_switched.load()) {
            if (m_listMode.load() == kPlaylist) RequestPrefetch(true);
            m_switched.store(false);
            switchWait = false;
        }

        k += skipN;
        if (m_rings.VideoCount() > R) {
            m_clock.Poll(1);
        } else if (!restart && extraSkip == 0) {
            extraSkip = static_cast<int>(1.0 / f) - 1;
            k += dropOut;
            dropOut = 0;
        }
        k += extraSkip;
    }
}
    if (switchWait) {
        while (!m_switched.load() && !ReaderStopRequested()) m_clock.Poll(10);
        if (!ReaderStopRequested()) {
            m_switched.store(false);
            switchWait = false;
            RequestPrefetch(true);
        }
    }
    if (ReaderStopRequested() || m_listMode.load() == kSingle) goto finish;

    // Next recording of the playlist.
    for (;;) {
        while (m_prefetchState.load() > 0) {
            if (ReaderStopRequested()) goto finish;
            m_clock.Poll(10);
        }
        if (m_prefetchState.load() == kPrefetchReady) {
            m_prefetchState.store(kPrefetchNone);
            const int slot = DecoderSlot(m_readerDecoder.load()) == 0 ? 1 : 0;
            MediaDecoderInstance* other = m_decoders[slot];
            if (!other || other->GetTotalFrames() < 1) goto finish;
            m_readerDecoder.store(other);
            switchWait = true;
            goto perRecording;
        }
        // The next recording could not be opened: skip it.
        int index = m_currentIndex.load();
        if (m_repeatOn.load()) {
            if (m_repeatFirst.load() == m_repeatLast.load()) goto finish;
            if (!WaitRingsEmpty()) goto finish;
            index = index + 1 > m_repeatLast.load() ? m_repeatFirst.load() : index + 1;
        } else {
            if (index >= LastPlaylistIndex()) goto finish;
            if (!WaitRingsEmpty()) goto finish;
            index += 1;
        }
        m_currentIndex.store(index);
        OnEvent(kEventTotalFrames, 0);
        OnEvent(kEventIndex, index);
        RequestPrefetch(false);
    }

finish:
    WaitRingsEmpty();
    if (m_prefetchState.load() > 0 || TaskThread<int>::IsRunning()) StopPrefetch();
    m_prefetchState.store(kPrefetchNone);
    m_readerStatus.store(kReaderFinished);
}

}  // namespace zr
