/*
 * Implements the bounded video and audio rings that carry frame and chunk descriptors from the
 * reader thread to the playback thread, each ring under its own mutex, beside byte pools whose
 * write and consumed pointers tell the reader whether it has room. A push is refused with 1 once a
 * speed-scaled count is reached. A pop moves the consumed pointer and counts a take, and
 * ResetRings puts both rings and pools back to empty. The video pool's used span can shrink, and
 * whole pages beyond it are given back.
 */
#include "engine/PlaybackRings.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <mutex>
#include <new>

#include "engine/SpeedTable.h"

namespace zr {

PlaybackRings::PlaybackRings()
    : m_video(kVideoEntries),
      m_audio(kAudioEntries),
      m_videoPool(new (std::nothrow) uint8_t[kVideoPoolBytes + kVideoSlack]),
      m_audioPool(new (std::nothrow) uint8_t[kAudioPoolBytes]) {
    assert(Allocated() && "playback pools");
    // Starts with both rings empty and all four pool pointers at the start of their pool.
    ResetRings();
}

PlaybackRings::~PlaybackRings() = default;

int PlaybackRings::PushVideo(const AVIVideoFrame& frame, int* drop, int s) {
    std::lock_guard<EventMutex> lock(m_videoMutex);
    if (drop) *drop = 0;
    const int a = speed::Multiplier(s);
    // Filling turns on below 150 frames per speed multiplier and off when a push is refused at
    // 300; with a multiplier of 2 it turns on under 300 frames and pushes are refused from 600.
    if (!m_fill.load() && m_videoCount < a * 150) m_fill.store(true);
    if (m_videoCount >= a * 300) {
        m_fill.store(false);
        return 1;
    }
    // Drops recorded by pops since the last accepted push go to this caller and are cleared; a
    // refused push leaves them pending.
    if (drop) *drop = m_pendingDrops;
    m_pendingDrops = 0;
    m_video[m_videoWriteIndex] = frame;
    m_videoWriteIndex = (m_videoWriteIndex + 1) % kVideoEntries;
    ++m_videoCount;
    return 0;
}

AVIVideoFrame* PlaybackRings::PopVideo(AVIVideoFrame* out, int n) {
    std::lock_guard<EventMutex> lock(m_videoMutex);
    if (m_videoCount == 0) return nullptr;
    // Takes at most n+1 frames and leaves the last in out: n=2 takes three and discards the first
    // two, unless a frame numbered 0 stops it early.
    for (int i = 0; i <= n && m_videoCount > 0; ++i) {
        *out = m_video[m_videoReadIndex];
        m_videoReadIndex = (m_videoReadIndex + 1) % kVideoEntries;
        --m_videoCount;
        m_videoConsumed.store(out->Data + out->Size);
        // The first frame of a recording is never skipped over.
        if (out->FrameNumber == 0) break;
    }
    // Adds the requested n, not the count actually skipped, for the next accepted PushVideo to
    // report.
    m_pendingDrops += n;
    m_taken.fetch_add(1);
    return out;
}

int PlaybackRings::PushAudio(const AVIAudioChunk& head, int s) {
    std::lock_guard<EventMutex> lock(m_audioMutex);
    // Audio holds at most ten chunks per speed multiplier; a refusal stores nothing.
    if (m_audioCount >= speed::Multiplier(s) * 10) return 1;
    m_audio[m_audioWriteIndex] = head;
    m_audioWriteIndex = (m_audioWriteIndex + 1) % kAudioEntries;
    ++m_audioCount;
    return 0;
}

AVIAudioChunk* PlaybackRings::PopAudio(AVIAudioChunk* out) {
    std::lock_guard<EventMutex> lock(m_audioMutex);
    if (m_audioCount == 0) return nullptr;
    *out = m_audio[m_audioReadIndex];
    m_audioReadIndex = (m_audioReadIndex + 1) % kAudioEntries;
    --m_audioCount;
    // A chunk's bytes run on through its user data, so consumption ends past both.
    m_audioConsumed.store(out->Data + out->Size + out->UserDataSize);
    m_taken.fetch_add(1);
    return out;
}

void PlaybackRings::ResetRings() {
    std::lock_guard<EventMutex> video(m_videoMutex);
    std::lock_guard<EventMutex> audio(m_audioMutex);
    m_videoWriteIndex = m_videoReadIndex = m_videoCount = 0;
    m_audioWriteIndex = m_audioReadIndex = m_audioCount = 0;
    m_pendingDrops = 0;
    m_videoWrite.store(m_videoPool.get());
    m_videoConsumed.store(m_videoPool.get());
    m_audioWrite.store(m_audioPool.get());
    m_audioConsumed.store(m_audioPool.get());
    // A reset counts as a take, so a reader waiting on the take count sees the change.
    m_taken.fetch_add(1);
}

int PlaybackRings::VideoCount() const {
    std::lock_guard<EventMutex> lock(m_videoMutex);
    return m_videoCount;
}

int PlaybackRings::AudioCount() const {
    std::lock_guard<EventMutex> lock(m_audioMutex);
    return m_audioCount;
}

int PlaybackRings::PendingDrops() const {
    std::lock_guard<EventMutex> lock(m_videoMutex);
    return m_pendingDrops;
}

bool PlaybackRings::Room(const std::atomic<uint8_t*>& write, const std::atomic<uint8_t*>& consumed,
                         uint32_t reserve) {
    uint8_t* w = write.load();
    uint8_t* c = consumed.load();
    // There is room when the writer is at or ahead of consumption, or when consumption lies more
    // than reserve bytes ahead: 100 bytes ahead with a reserve of 64 is room, with 128 it is not.
    return w >= c || static_cast<size_t>(c - w) > reserve;
}

bool PlaybackRings::AdvanceVideo(uint32_t bytes) {
    uint8_t* end = m_videoWrite.load() + bytes;
    m_videoWrite.store(end);
    // True once the write position is within kVideoReserve of the span's end, so the next write
    // should wrap to the pool start.
    return end + kVideoReserve >= m_videoPool.get() + m_videoSpan;
}

bool PlaybackRings::AdvanceAudio(uint32_t bytes) {
    uint8_t* end = m_audioWrite.load() + bytes;
    m_audioWrite.store(end);
    return end + kAudioReserve >= m_audioPool.get() + kAudioPoolBytes;
}

size_t PlaybackRings::VideoSpanFor(uint32_t frameBytes, int fps, int s) {
    // Frames the reader keeps ahead (a second at the playback's rate) and
    // half a second more, each counted half as large again as the largest
    // seen so far.
    const double rate = std::max(fps, 1) / speed::Factor(std::max(s, speed::kNormal));
    const double frames = rate + std::max(fps, 1) / 2.0;
    const double bytes = frames * 1.5 * frameBytes + 2.0 * kVideoReserve;
    return static_cast<size_t>(std::clamp(bytes, double{kMinVideoSpan}, double{kVideoPoolBytes}));
}

void PlaybackRings::SetVideoSpan(size_t bytes) {
    bytes = std::clamp(bytes, kMinVideoSpan, kVideoPoolBytes);
    if (bytes < m_videoSpan) {
        // Give back the whole pages past the new span.
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const auto from = reinterpret_cast<uintptr_t>(m_videoPool.get() + bytes);
        const auto to = reinterpret_cast<uintptr_t>(m_videoPool.get() + m_videoSpan);
        // Rounds the start up and the end down to page boundaries, so a partly used page at either
        // end is kept.
        const uintptr_t first = (from + page - 1) / page * page;
        const uintptr_t last = to / page * page;
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
    m_videoSpan = bytes;
}

bool PlaybackRings::CanWrapVideo() const {
    // The writer may wrap only after consumption has passed the first kVideoReserve bytes, so a
    // write at the pool start cannot overrun unconsumed data.
    return m_videoConsumed.load() >= m_videoPool.get() + kVideoReserve;
}

bool PlaybackRings::CanWrapAudio() const {
    return m_audioConsumed.load() >= m_audioPool.get() + kAudioReserve;
}

}  // namespace zr
