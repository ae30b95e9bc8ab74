/*
 * Plays a looping byte buffer through an SDL device. The callback copies from the cursor onward,
 * counts the notification positions each piece passes, passes the piece to an optional observer
 * and scales it by the volume. Lock and Unlock give writers the buffer under the same mutex the
 * callback takes. Calls go Open, CreateBuffer, then Play. GetPlayCursor extrapolates from a record
 * of the last piece handed over, and Stop and SetPosition clear that record.
 */
#include "present/SdlAudioDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/Trace.h"

namespace zr {
namespace {

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The volume is read as hundredths of a decibel: -2000 gives a gain of 0.1, and -10000 or below
// gives silence. Values of 0 and above are not amplified.
double Gain(int32_t volume) {
    if (volume <= -10000) return 0.0;
    if (volume >= 0) return 1.0;
    return std::pow(10.0, volume / 2000.0);
}

}  // namespace

SdlAudioDevice::SdlAudioDevice() = default;

SdlAudioDevice::~SdlAudioDevice() {
    Close();
}

bool SdlAudioDevice::Open() {
    if (m_open) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ZR_TRACE("SdlAudioDevice: %s", SDL_GetError());
        return false;
    }
    m_open = true;
    return true;
}

bool SdlAudioDevice::CreateBuffer(const AudioBufferFormat& format, uint32_t bytes,
                                  const std::vector<uint32_t>& notifyPositions) {
    // An earlier device is closed first, so its callback cannot run while the state below is
    // reset.
    if (!m_open || bytes == 0) return false;
    CloseDevice();
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(CallbackFrames(format.sampleRate));
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    {
        std::lock_guard lock(m_mutex);
        m_format = format;
        m_buffer.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0);
        m_notify = notifyPositions;
        m_cursor = 0;
        m_playing = false;
        ForgetHandOver();
    }
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts our rate and format for the hardware.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        ZR_TRACE("DirectSound: create buffer failed with 0x%08x (%s)", 0u, SDL_GetError());
        std::lock_guard lock(m_mutex);
        m_buffer.clear();
        return false;
    }
    // What a real device holds beyond our callback; the dummy and disk
    // drivers take each buffer as it is handed over.
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool virtualDriver =
        driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
    // The latency is one SDL buffer: 256 frames at 8000 Hz give 32 ms.
    m_deviceLatencyMs.store(virtualDriver || have.freq <= 0 ? 0
                                                            : 1000.0 * have.samples / have.freq);
    m_virtualDriver.store(virtualDriver);
    ZR_TRACE("DirectSound: create buffer ok");
    return true;
}

bool SdlAudioDevice::HasBuffer() const {
    std::lock_guard lock(m_mutex);
    return m_device != 0 && !m_buffer.empty();
}

void SdlAudioDevice::CloseDevice() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);  // waits for the callback to finish
        m_device = 0;
    }
}

void SdlAudioDevice::ReleaseBuffer() {
    // The device is closed before the mutex is taken, because closing waits for the callback and
    // Fill in the callback takes the mutex.
    CloseDevice();
    std::lock_guard lock(m_mutex);
    m_buffer.clear();
    m_playing = false;
}

void SdlAudioDevice::Close() {
    ReleaseBuffer();
    if (m_open) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_open = false;
    }
}

int SdlAudioDevice::CallbackFrames(int sampleRate) {
    // Doubles from 64 while the doubled size still lasts at most 32 ms, up to 4096. At 8000 Hz it
    // stops at 256 frames (exactly 32 ms), and at 44100 Hz at 1024 frames (about 23 ms).
    int frames = 64;
    while (frames < 4096 && static_cast<int64_t>(frames) * 2 * 1000 <= 32LL * sampleRate)
        frames *= 2;
    return frames;
}

void SdlAudioDevice::ForgetHandOver() {
    m_last = HandOver{};
    m_handed = 0;
}

bool SdlAudioDevice::GetPlayCursor(uint32_t& position) {
    std::lock_guard lock(m_mutex);
    if (m_buffer.empty()) return false;
    position = m_cursor;
    // Until the first piece after Stop, SetPosition or CreateBuffer, the cursor itself is
    // returned.
    if (!m_last.valid || m_format.sampleRate <= 0) return true;
    const int64_t frameBytes = FrameBytes(m_format);
    const double bytesPerMs = BytesPerMs(m_format);
    // For 16-bit mono at 8000 Hz (16 bytes per ms), take a piece that started at byte 1000 with 32
    // ms of latency. Handed 40 ms ago, it gives 8 ms, so 1128. Handed 10 ms ago, it gives -22 ms,
    // which is 352 bytes back at 648, provided that many bytes were handed before it.
    const double sinceMs = NowMs() - m_last.timeMs - m_deviceLatencyMs.load();
    // Audible now: inside the last piece, or still in what came before it.
    const double back = -static_cast<double>(std::min<uint64_t>(m_last.before, m_buffer.size()));
    const double into = std::clamp(sinceMs * bytesPerMs, back, static_cast<double>(m_last.bytes));
    auto offset = static_cast<int64_t>(into);
    // Rounds toward zero to a whole frame, so the position never splits a sample.
    offset -= offset % frameBytes;
    const auto size = static_cast<int64_t>(m_buffer.size());
    position = static_cast<uint32_t>(((m_last.start + offset) % size + size) % size);
    return true;
}

bool SdlAudioDevice::SetPosition(uint32_t position) {
    std::lock_guard lock(m_mutex);
    if (m_buffer.empty()) return false;
    m_cursor = position % m_buffer.size();
    // The old record no longer matches the cursor, and pacing restarts with the next callback.
    ForgetHandOver();
    return true;
}

AudioDevice::LockResult SdlAudioDevice::Lock(uint32_t offset, uint32_t bytes,
                                             AudioLockRegions& out) {
    m_mutex.lock();
    const auto size = static_cast<uint32_t>(m_buffer.size());
    // A failed lock leaves the mutex free. A successful one holds it until Unlock, which blocks
    // the callback meanwhile.
    if (size == 0 || offset >= size || bytes == 0 || bytes > size) {
        m_mutex.unlock();
        return LockResult::kFailed;
    }
    out.first = m_buffer.data() + offset;
    out.firstBytes = std::min(bytes, size - offset);
    // A range past the end wraps: size 1000, offset 900 and 300 bytes give 100 bytes at 900 and
    // 200 at the start.
    out.second = out.firstBytes < bytes ? m_buffer.data() : nullptr;
    out.secondBytes = bytes - out.firstBytes;
    return LockResult::kOk;
}

void SdlAudioDevice::Unlock() {
    m_mutex.unlock();
}

bool SdlAudioDevice::Play() {
    if (!HasBuffer()) return false;
    {
        std::lock_guard lock(m_mutex);
        m_playing = true;
    }
    // Stop never pauses the device, so the callback keeps running and writes silence.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlAudioDevice::Stop() {
    std::lock_guard lock(m_mutex);
    m_playing = false;
    ForgetHandOver();
}

void SdlAudioDevice::SetVolume(int32_t volume) {
    m_volume.store(volume);
}

bool SdlAudioDevice::WaitNotification(unsigned ms) {
    std::unique_lock lock(m_mutex);
    // The count is read under the mutex that Fill holds while adding to it, so an increment
    // between the read and the wait is not missed.
    const uint64_t seen = m_notifications.load();
    return m_notifyCv.wait_for(lock, std::chrono::milliseconds(ms),
                               [&] { return m_notifications.load() != seen; });
}

void SdlAudioDevice::SetPlayObserver(PlayObserver observer) {
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int len) {
    static_cast<SdlAudioDevice*>(self)->Fill(stream, len);
}

int SdlAudioDevice::FrameBytes(const AudioBufferFormat& f) {
    return std::max(1, f.channels) * std::max(1, f.bitsPerSample / 8);
}

double SdlAudioDevice::BytesPerMs(const AudioBufferFormat& f) {
    return std::max(1, f.sampleRate) * FrameBytes(f) / 1000.0;
}

// The dummy and disk drivers sleep whole milliseconds between callbacks and
// so take sound up to a few percent faster than its rate; a clock running
// fast by that much moves picture against sound by tens of milliseconds
// within the seconds the engine queues ahead. Holding each piece back to its
// due time keeps these drivers at the real rate.
void SdlAudioDevice::PaceVirtualDriver() {
    if (!m_virtualDriver.load()) return;
    double dueMs = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_playing || m_handed == 0) return;
        dueMs = m_paceStartMs + m_handed / BytesPerMs(m_format);
    }
    const double waitMs = dueMs - NowMs();
    // Waits of 100 ms or more are skipped, so a long gap is not made up by one long sleep.
    if (waitMs > 0 && waitMs < kMaxPaceWaitMs)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(waitMs));
}

void SdlAudioDevice::Fill(uint8_t* stream, int len) {
    PaceVirtualDriver();
    const auto bytes = static_cast<uint32_t>(len);
    PlayObserver observer;
    bool played = false;
    AudioBufferFormat format;
    double startMs = 0;
    {
        std::lock_guard lock(m_mutex);
        format = m_format;
        const auto size = static_cast<uint32_t>(m_buffer.size());
        if (!m_playing || size == 0) {
            std::memset(stream, format.bitsPerSample == 8 ? 0x80 : 0, bytes);
        } else {
            const uint32_t start = m_cursor;
            startMs = NowMs();
            // The first piece after a reset starts the pacing clock, and each piece records how
            // much came before it for GetPlayCursor.
            if (m_handed == 0) m_paceStartMs = startMs;
            m_last = HandOver{true, start, bytes, startMs, m_handed};
            m_handed += bytes;
            uint32_t done = 0;
            while (done < bytes) {
                const uint32_t n = std::min(bytes - done, size - m_cursor);
                std::memcpy(stream + done, m_buffer.data() + m_cursor, n);
                done += n;
                m_cursor = (m_cursor + n) % size;
            }
            // Notifications at positions passed in [start, start + bytes).
            for (uint32_t pos : m_notify) {
                // Distance around the loop from the piece's start to the position. With size 1000,
                // start 900, 256 bytes and a position at 50, it is 150, so that position counts.
                const uint32_t ahead = (pos + size - start) % size;
                if (ahead < bytes) m_notifications.fetch_add(1);
            }
            observer = m_observer;
            played = true;
        }
    }
    if (played) {
        // Waiters and the observer are served after the mutex is released. The observer sees the
        // bytes before the volume scaling below, with a start time moved later by the device
        // latency.
        m_notifyCv.notify_all();
        if (observer) observer(stream, bytes, format, startMs + m_deviceLatencyMs.load());
    }
    const double gain = Gain(m_volume.load());
    if (gain >= 1.0) return;
    if (format.bitsPerSample == 8) {
        for (uint32_t i = 0; i < bytes; ++i)
            stream[i] = static_cast<uint8_t>(128 + std::lround((stream[i] - 128) * gain));
    } else {
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            const auto s = static_cast<int16_t>(stream[i] | (stream[i + 1] << 8));
            const auto v = static_cast<int16_t>(std::lround(s * gain));
            stream[i] = static_cast<uint8_t>(v & 0xFF);
            stream[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
    }
}

}  // namespace zr
