/*
 * Pure arithmetic of the playback loop's timing rules; the only state is RenderTime's ring of the
 * last fifteen hand-over times, filled by Add and read by Median.
 */
#include "engine/SyncRules.h"

#include <algorithm>
#include <cstdlib>

namespace zr::sync {

AudioStep AudioChunkStep(int64_t latencyMs, int64_t driftMs) {
    AudioStep step;
    // Example: latency 100 and drift 450 give a shift of -350, whose size exceeds 300, so resync
    // is set.
    step.originShiftMs = latencyMs - driftMs;
    step.resync = std::llabs(step.originShiftMs) > kDriftLimitMs;
    return step;
}

int DropLimit(double f) {
    // f 1 gives 1 + 1 = 2; f 2 gives 1 + trunc(0.5) = 1.
    return 1 + static_cast<int>(1.0 / f);
}

int LateFrameDrops(int64_t lateNs, int64_t frameNs, double f) {
    const double scaledFrame = std::max<double>(static_cast<double>(frameNs) * f, 1.0);
    const int behind = static_cast<int>(static_cast<double>(lateNs) / scaledFrame);
    return std::min(behind, DropLimit(f));
}

bool ResyncAfterStall(bool stalled, int32_t frameNumber, int framesBehind, int fps, double f) {
    // The halving is integer division: at 30 fps and f 1 the frame must be more than 15 behind.
    return stalled && frameNumber > 1 && framesBehind > (fps / 2) / f;
}

namespace {
int64_t ScaledFrame(int64_t frameNs, double f) {
    return std::max<int64_t>(static_cast<int64_t>(static_cast<double>(frameNs) * f), 1);
}
}  // namespace

bool SkipLateFrame(int64_t lateNs, int64_t stillNs, int64_t frameNs, double f) {
    const int64_t period = ScaledFrame(frameNs, f);
    // At 30 fps and f 1, the limit is min(16.7 ms, 20 ms) = 16.7 ms and the still limit is
    // max(133.3 ms, 100 ms) = 133.3 ms.
    const int64_t limit = std::min(period / 2, kLatePictureNs);
    const int64_t longestStill = std::max(kLongestStillFrames * period, kShortestStillNs);
    return lateNs > limit && stillNs < longestStill;
}

void RenderTime::Add(int64_t ns) {
    // Negative times count as 0; after fifteen adds, the oldest slot is overwritten.
    m_times[static_cast<size_t>(m_next)] = std::max<int64_t>(ns, 0);
    m_next = (m_next + 1) % kKept;
    m_count = std::min(m_count + 1, kKept);
}

int64_t RenderTime::Median() const {
    if (m_count == 0) return 0;
    std::array<int64_t, kKept> sorted = m_times;
    const auto end = sorted.begin() + m_count;
    // For an even count this takes the upper middle: with four times, the third smallest.
    const auto mid = sorted.begin() + m_count / 2;
    std::nth_element(sorted.begin(), mid, end);
    return *mid;
}

int64_t RenderLead(int64_t renderNs, int64_t frameNs, double f) {
    return std::clamp<int64_t>(renderNs, 0, 2 * ScaledFrame(frameNs, f));
}

}  // namespace zr::sync
