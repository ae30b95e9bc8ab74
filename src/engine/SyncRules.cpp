#include "engine/SyncRules.h"

#include <algorithm>
#include <cstdlib>

namespace zr::sync {

AudioStep AudioChunkStep(int64_t latencyMs, int64_t driftMs) {
    AudioStep step;
    step.originShiftMs = latencyMs - driftMs;
    step.resync = std::llabs(step.originShiftMs) > kDriftLimitMs;
    return step;
}

int DropLimit(double f) {
    return 1 + static_cast<int>(1.0 / f);
}

int LateFrameDrops(int64_t lateNs, int64_t frameNs, double f) {
    const double scaledFrame = std::max<double>(static_cast<double>(frameNs) * f, 1.0);
    const int behind = static_cast<int>(static_cast<double>(lateNs) / scaledFrame);
    return std::min(behind, DropLimit(f));
}

bool ResyncAfterStall(bool stalled, int32_t frameNumber, int framesBehind, int fps, double f) {
    return stalled && frameNumber > 1 && framesBehind > (fps / 2) / f;
}

}  // namespace zr::sync
