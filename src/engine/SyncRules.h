#pragma once
// The playback loop's synchronisation rules, apart from the loop so that
// their figures can be checked: how an audio chunk's reported latency moves
// the clock origin, when drift asks for a resynchronising seek, how many
// late frames may be dropped at once, and when a late picture is skipped.
#include <array>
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

// A picture may be expected to appear at most this long after its due time
// (half a frame period when that is shorter): later, it is skipped. The
// margin up to the 40 ms that sound and picture may differ is for a picture
// that takes longer than the ones before it.
constexpr int64_t kLatePictureNs = 20 * 1000000LL;
// However late they come, pictures are skipped for no longer than this
// many frame periods (and at least kShortestStillNs) in a row.
constexpr int kLongestStillFrames = 4;
constexpr int64_t kShortestStillNs = 100 * 1000000LL;

// Whether a picture that would appear `lateNs` after its due time is
// skipped, when the last one was shown `stillNs` ago.
bool SkipLateFrame(int64_t lateNs, int64_t stillNs, int64_t frameNs, double f);

// How long handing a picture over takes: the median of the last few times,
// so that a picture the scheduler held up once does not move every later
// one ahead of its time.
class RenderTime {
  public:
    static constexpr int kKept = 15;
    void Add(int64_t ns);
    int64_t Median() const;  // 0 before the first
    void Clear() { m_count = 0; }

  private:
    std::array<int64_t, kKept> m_times{};
    int m_next = 0;
    int m_count = 0;
};
// How much earlier than its due time a picture is handed over so that it
// appears on time: the render time, at most two scaled frame periods.
int64_t RenderLead(int64_t renderNs, int64_t frameNs, double f);

}  // namespace zr::sync
