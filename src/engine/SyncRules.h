#pragma once
// The playback loop's synchronisation rules, apart from the loop so that
// their figures can be checked: how an audio chunk's reported latency moves
// the clock origin, when drift asks for a resynchronising seek, and how many
// late frames may be dropped at once.
#include <cstdint>

namespace zr::sync {

constexpr int64_t kDriftLimitMs = 300;

struct AudioStep {
    int64_t originShiftMs = 0;  // added to the clock origin (normal speed)
    bool resync = false;        // |shift| above the limit: seek to the last frame
};
// latencyMs: the output's latency; driftMs: how far the chunk is due ahead
// of the clock (scaled difference in ms).
AudioStep AudioChunkStep(int64_t latencyMs, int64_t driftMs);

// Frames behind for a frame `lateNs` late (lateNs > 0) with frames of
// frameNs at time factor f: whole frames behind, at most 1 + trunc(1 / f).
int LateFrameDrops(int64_t lateNs, int64_t frameNs, double f);
// The drop limit alone: 2 at normal speed, 6 at five times, 1 when slowed.
int DropLimit(double f);

// After a stall of the video supply, a frame this far behind asks for a
// resynchronising seek.
bool ResyncAfterStall(bool stalled, int32_t frameNumber, int framesBehind, int fps, double f);

}  // namespace zr::sync
