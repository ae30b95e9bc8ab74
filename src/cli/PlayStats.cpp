#include "cli/PlayStats.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zr::cli {
namespace {

constexpr double kFlashLuma = 200;     // the simulator's flash frames are near white
constexpr int kClickLevel = 20000;     // its clicks are 30000 loud
constexpr double kClickGapMs = 300;    // one click per second
constexpr double kPairWindowMs = 500;  // a flash and a click further apart are not a pair

}  // namespace

double PlayStats::NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void PlayStats::OnFrame(const CVideoCtx::FrameReport& r) {
    const double now = NowMs();
    std::lock_guard lock(mutex);
    if (r.result != 0) return;
    if (r.presented) ++presented;
    decodeMs.push_back(r.decodeNs / 1e6);
    if (lastFrame >= 0 && r.frameNumber > lastFrame + 1) dropped += r.frameNumber - lastFrame - 1;
    if (lastFrame < 0 || r.frameNumber <= lastFrame || startSchedule) {
        // A new recording, a seek, or the first frame after the still
        // picture shown before play: a new schedule.
        baseMs = now;
        startSchedule = false;
        baseFrame = r.frameNumber;
    }
    lastFrame = r.frameNumber;
    const double due = baseMs + (r.frameNumber - baseFrame) * frameMs;
    if (now < due || now - due > 2 * frameMs) {
        if (now - due > 2 * frameMs) ++late;
        baseMs = now;
        baseFrame = r.frameNumber;
    }
    const bool flash = r.meanLuma > kFlashLuma;
    if (flash && !inFlash && playing) flashMs.push_back(now);
    inFlash = flash;
}

void PlayStats::OnSound(const uint8_t* data, uint32_t bytes, const AudioBufferFormat& f,
                        double startMs) {
    if (f.bitsPerSample != 16 || f.sampleRate <= 0) return;
    const uint32_t frameBytes = 2u * std::max(1, f.channels);
    std::lock_guard lock(mutex);
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        const auto s = static_cast<int16_t>(data[i] | (data[i + 1] << 8));
        if (std::abs(s) < kClickLevel) continue;
        const double t = startMs + (i / frameBytes) * 1000.0 / f.sampleRate;
        if (clickMs.empty() || t - clickMs.back() > kClickGapMs) clickMs.push_back(t);
    }
}

std::vector<double> PlayStats::Offsets() {
    std::lock_guard lock(mutex);
    std::vector<double> out;
    for (double f : flashMs) {
        double best = 1e9;
        for (double c : clickMs)
            if (std::fabs(f - c) < std::fabs(best)) best = f - c;
        if (std::fabs(best) < kPairWindowMs) out.push_back(best);
    }
    return out;
}

std::vector<double> PlayStats::TakeOffsets(double sinceMs) {
    std::vector<double> out;
    {
        std::lock_guard lock(mutex);
        flashMs.erase(std::remove_if(flashMs.begin(), flashMs.end(),
                                     [sinceMs](double f) { return f < sinceMs; }),
                      flashMs.end());
    }
    out = Offsets();
    std::lock_guard lock(mutex);
    flashMs.clear();
    clickMs.clear();
    decodeMs.clear();  // a long run keeps no per-frame history
    return out;
}

}  // namespace zr::cli
