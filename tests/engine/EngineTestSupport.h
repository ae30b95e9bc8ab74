#pragma once
// A virtual playback clock and a PlayCtrl that records what it presents, for
// the engine tests.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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
        m_sleeps.fetch_add(1);
        WaitForGate();
        const unsigned step = std::max(ms, 1u);
        m_now.fetch_add(step);
        std::this_thread::sleep_for(std::chrono::microseconds(10 * step));
    }
    void WakeSleepers() override { m_wakes.fetch_add(1); }
    void Poll(unsigned ms) override {
        m_polls.fetch_add(1);
        unsigned longest = m_longestPoll.load();
        while (ms > longest && !m_longestPoll.compare_exchange_weak(longest, ms)) {
        }
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20 * ms));
    }
    // Time the playback side spends working (a picture being decoded).
    void Advance(unsigned ms) { m_now.fetch_add(ms); }
    // Virtual time moves on only once `ready` holds (or after 5 s of real
    // time): a test sets it so that how fast the other threads get the CPU
    // cannot change what the playback sees.
    void SetGate(std::function<bool()> ready) {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_gate = std::move(ready);
    }
    // Calls of WakeSleepers (the sleeps here end at once anyway).
    int Wakes() const { return m_wakes.load(); }
    // The longest single poll asked for since the last reset.
    unsigned LongestPoll() const { return m_longestPoll.load(); }
    void ResetLongestPoll() { m_longestPoll.store(0); }

    // Pacing sleeps asked for 0 ms: on the real clock each is a yield, and
    // a loop of them spins a core until the frame is due.
    int ZeroSleeps() const { return m_zeroSleeps.load(); }
    // Pacing sleeps of any length: each is a wake-up of the playback thread.
    int Sleeps() const { return m_sleeps.load(); }
    // Polls of any length: each is a wake-up of a waiting thread.
    int Polls() const { return m_polls.load(); }

  private:
    void WaitForGate() {
        std::function<bool()> gate;
        {
            std::lock_guard<std::mutex> lock(m_gateMutex);
            gate = m_gate;
        }
        if (!gate) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!gate() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    std::atomic<int64_t> m_now{1000000};
    std::atomic<int> m_zeroSleeps{0};
    std::atomic<int> m_wakes{0};
    std::atomic<int> m_sleeps{0};
    std::atomic<int> m_polls{0};
    std::atomic<unsigned> m_longestPoll{0};
    std::mutex m_gateMutex;
    std::function<bool()> m_gate;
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
    // What handing a frame over costs (virtual ms, by carried frame number):
    // a machine too busy to decode every frame in time.
    void SetRenderCost(std::function<unsigned(int frame)> cost) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_renderCost = std::move(cost);
    }
    // The sound playing at virtual time t, as a presentation time (ms); -1
    // when none plays then.
    int64_t SoundPtsAt(int64_t t) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_sound.rbegin(); it != m_sound.rend(); ++it)
            if (it->startAt <= t && t < it->endAt) return it->ptsMs + (t - it->startAt);
        return -1;
    }

  protected:
    int OnVideoFrame(AVIVideoFrame* f) override {
        const int carried = RecordingFileWriter::FrameNumberOf(f->Data, f->Size);
        std::function<unsigned(int)> cost;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            cost = m_renderCost;
        }
        if (cost) m_vclock.Advance(cost(carried));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back({carried, f->Pts, m_vclock.NowMs(), f->Reserved[0]});
        m_cv.notify_all();
        return 0;
    }
    // An output that plays one second per chunk: its latency is the sound
    // queued ahead of now.
    int OnAudioChunk(AVIAudioChunk* chunk, int64_t* latency) override {
        const int64_t now = m_vclock.NowMs();
        if (m_outEnd.load() < now) m_outEnd.store(now);
        *latency = m_outEnd.load() - now;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sound.push_back({m_outEnd.load(), m_outEnd.load() + kChunkMs, chunk->Pts / 1000000});
        }
        m_outEnd += kChunkMs;
        ++m_audioChunks;
        return 0;
    }
    int OnEvent(int type, intptr_t arg) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (type == kEventPaused || type == kEventStopped || type == kEventSeek) {
            // The output drops what it queued: nothing plays from now on.
            m_outEnd = 0;
            for (auto& s : m_sound) s.endAt = std::min(s.endAt, m_vclock.NowMs());
        }
        m_events.emplace_back(type, arg);
        m_cv.notify_all();
        return 0;
    }

  private:
    static constexpr int64_t kChunkMs = 1000;  // the recordings carry a second per chunk
    struct Sound {
        int64_t startAt;  // virtual ms the chunk starts playing
        int64_t endAt;    // and stops
        int64_t ptsMs;
    };

    VirtualClock& m_vclock;
    ZRAVICodec m_a, m_b;
    std::function<unsigned(int)> m_renderCost;
    std::vector<Sound> m_sound;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Presented> m_frames;
    std::vector<std::pair<int, intptr_t>> m_events;
    std::atomic<int64_t> m_outEnd{0};
    std::atomic<int> m_audioChunks{0};
};

}  // namespace zr::test
