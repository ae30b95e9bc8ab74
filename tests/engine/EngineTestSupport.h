#pragma once
// A virtual playback clock and a PlayCtrl that records what it presents, for
// the engine tests.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "container/ZRAVICodec.h"
#include "engine/EngineClock.h"
#include "engine/PlayCtrl.h"
#include "engine/SpeedTable.h"
#include "support/RecordingFileWriter.h"

namespace zr::test {

// Pacing sleeps move the clock by their length (at least 1 ms) and take a
// few microseconds of real time; polls do not move it. Presentation times
// are then exact, whatever the machine's load.
class VirtualClock : public EngineClock {
  public:
    int64_t NowMs() override { return m_now.load(); }
    void Sleep(unsigned ms) override {
        if (ms == 0) m_zeroSleeps.fetch_add(1);
        const unsigned step = std::max(ms, 1u);
        m_now.fetch_add(step);
        std::this_thread::sleep_for(std::chrono::microseconds(10 * step));
    }
    void Poll(unsigned ms) override {
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20 * ms));
    }

    // Pacing sleeps asked for 0 ms: on the real clock each is a yield, and
    // a loop of them spins a core until the frame is due.
    int ZeroSleeps() const { return m_zeroSleeps.load(); }

  private:
    std::atomic<int64_t> m_now{1000000};
    std::atomic<int> m_zeroSleeps{0};
};

struct Presented {
    int frame;
    int64_t pts;
    int64_t at;  // virtual ms
    int index;   // playlist index marker
};

class RecordingPlayer : public PlayCtrl {
  public:
    explicit RecordingPlayer(VirtualClock& clock) : PlayCtrl(clock), m_vclock(clock) {
        AttachDecoders(&m_a, &m_b);
    }
    ~RecordingPlayer() override { ShutdownThreads(); }

    std::vector<Presented> Frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::vector<std::pair<int, intptr_t>> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    void ClearRecords() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
        m_events.clear();
    }
    // Waits (in real time) until an event of this type arrived.
    bool WaitEvent(int type, int seconds = 20) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] {
            return std::any_of(m_events.begin(), m_events.end(),
                               [&](const auto& e) { return e.first == type; });
        });
    }
    // Waits until the end handling is done: the return to frame 0 follows the end.
    bool WaitEndHandled(int seconds = 20) {
        // Polled: the state changes after the last notification.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                bool end = false, done = false;
                for (const auto& e : m_events) {
                    if (e.first == kEventEnd) end = true;
                    if (end && e.first == kEventSeek) done = true;
                }
                if (done && !m_frames.empty() && m_frames.back().frame == 0 && State() == kPaused)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    bool WaitFrames(size_t n, int seconds = 20) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return m_frames.size() >= n; });
    }
    int audioChunks() const { return m_audioChunks.load(); }

  protected:
    int OnVideoFrame(AVIVideoFrame* f) override {
        const int carried = RecordingFileWriter::FrameNumberOf(f->Data, f->Size);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back({carried, f->Pts, m_vclock.NowMs(), f->Reserved[0]});
        m_cv.notify_all();
        return 0;
    }
    // An output that plays one second per chunk: its latency is the sound
    // queued ahead of now.
    int OnAudioChunk(AVIAudioChunk*, int64_t* latency) override {
        const int64_t now = m_vclock.NowMs();
        if (m_outEnd.load() < now) m_outEnd.store(now);
        *latency = m_outEnd.load() - now;
        m_outEnd += 1000;
        ++m_audioChunks;
        return 0;
    }
    int OnEvent(int type, intptr_t arg) override {
        if (type == kEventPaused || type == kEventStopped || type == kEventSeek) m_outEnd = 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.emplace_back(type, arg);
        m_cv.notify_all();
        return 0;
    }

  private:
    VirtualClock& m_vclock;
    ZRAVICodec m_a, m_b;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Presented> m_frames;
    std::vector<std::pair<int, intptr_t>> m_events;
    std::atomic<int64_t> m_outEnd{0};
    std::atomic<int> m_audioChunks{0};
};

}  // namespace zr::test
