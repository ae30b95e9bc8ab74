/*
 * Works out which frames and times of one catalogue recording a seek can reach, from its header's
 * frame count and frame rate.
 */
#include "player/RecordingReach.h"

#include <algorithm>

#include "player/ZR.h"

namespace zr {

RecordingReach RecordingReach::Of(const ZRFileInfo& entry) {
    RecordingReach reach;
    reach.frameRate = std::max<int32_t>(1, entry.Header.FrameRate);
    reach.indexed = entry.Header.TotalFrames > 0;
    // With no frame count the reach is just frame 0, so ReachesFrame(0) holds and Seconds() gives
    // 0.
    reach.frames = reach.indexed ? entry.Header.TotalFrames : 1;
    return reach;
}

RecordingReach RecordingReach::OfEntry(int index) {
    int status = 0;
    int i = 0;
    for (ZRFileInfo* e = facade::First(&status); e; e = facade::Next(e), ++i)
        if (i == index) return Of(*e);
    // An index past the list's end or a negative one yields the default reach, whose 0 frames
    // refuse every frame and time.
    return {};
}

bool RecordingReach::ReachesTime(double seconds) const {
    // At 30 fps and 300 frames, 9.99 s gives 299.7 < 300 and is reached, while 10 s gives 300 and
    // is refused.
    return seconds >= 0 && seconds * std::max(1, frameRate) < static_cast<double>(frames);
}

double RecordingReach::Seconds() const {
    return indexed && frameRate > 0 ? static_cast<double>(frames) / frameRate : 0;
}

}  // namespace zr
