/*
 * Marks G-sensor samples that stray from the recording's resting level. The per-axis median is
 * taken as rest, and each sample's distance from it, in g, is compared with the threshold. The
 * marked samples then become either a list of distinct frames or runs merged by frame gap.
 */
#include "container/GSensorEvents.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zr {
namespace {

// Takes its argument by value because nth_element reorders it. For an even count, the lower middle
// is the largest element left of mid after partitioning: {4,1,3,2} gives (2+3)/2 = 2.5. Needs a
// non-empty vector, which ForEachMarked ensures.
double Median(std::vector<double> values) {
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    if (values.size() % 2 == 1) return values[mid];
    const double upper = values[mid];
    const double lower = *std::max_element(values.begin(), values.begin() + mid);
    return (lower + upper) / 2;
}

struct Level {
    double x, y, z;
};

Level RestingLevel(const std::vector<GSensorValue>& samples) {
    std::vector<double> xs, ys, zs;
    xs.reserve(samples.size());
    ys.reserve(samples.size());
    zs.reserve(samples.size());
    for (const GSensorValue& s : samples) {
        xs.push_back(s.X);
        ys.push_back(s.Y);
        zs.push_back(s.Z);
    }
    return {Median(std::move(xs)), Median(std::move(ys)), Median(std::move(zs))};
}

// Calls marked(sample, g) for each sample past the threshold, in order.
template <class Marked>
void ForEachMarked(const std::vector<GSensorValue>& samples, double thresholdG, Marked marked) {
    // NaN fails the comparison too, so a broken setting marks nothing.
    if (samples.empty() || !(thresholdG > 0)) return;
    const Level rest = RestingLevel(samples);
    // A threshold of 0.5 g gives a limit of 256 converted units.
    const double limit = thresholdG * kGSensorUnitsPerG;
    for (const GSensorValue& s : samples) {
        const double dx = s.X - rest.x, dy = s.Y - rest.y, dz = s.Z - rest.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length > limit) marked(s, length / kGSensorUnitsPerG);
    }
}

}  // namespace

std::vector<int> HarshEventFrames(const std::vector<GSensorValue>& samples, double thresholdG) {
    std::vector<int> frames;
    std::unordered_set<int> seen;
    ForEachMarked(samples, thresholdG, [&](const GSensorValue& s, double) {
        // seen stops a frame that several samples share from being listed twice.
        if (seen.insert(s.Index).second) frames.push_back(s.Index);
    });
    return frames;
}

std::vector<HarshRun> HarshEventRuns(const std::vector<GSensorValue>& samples, double thresholdG,
                                     int mergeFrames) {
    std::vector<HarshRun> runs;
    ForEachMarked(samples, thresholdG, [&](const GSensorValue& s, double g) {
        const int frame = s.Index;
        // A mark joins the last run when it is not before the run's start and lies fewer than
        // mergeFrames past its end. With mergeFrames 5, run 10..12 absorbs frame 16, but frame 17
        // starts a new run.
        if (!runs.empty() && frame >= runs.back().firstFrame &&
            frame - runs.back().lastFrame < mergeFrames) {
            HarshRun& run = runs.back();
            run.lastFrame = std::max(run.lastFrame, frame);
            run.peakG = std::max(run.peakG, g);
            return;
        }
        runs.push_back({frame, frame, g});
    });
    return runs;
}

}  // namespace zr
