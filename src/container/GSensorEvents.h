#pragma once
// Harsh braking and impacts in a recording's G-sensor samples: the samples
// whose acceleration differs from the vehicle's resting acceleration by more
// than a threshold.
#include <vector>

#include "container/GSensorRecord.h"

namespace zr {

// Converted G-sensor units per g as the graph labels them (-512 reads 1.000G).
constexpr double kGSensorUnitsPerG = 512.0;
// Default of the marking threshold, in g above the resting level.
constexpr double kDefaultHarshThresholdG = 0.5;

// The resting level is the per-axis median of the recording (gravity and
// mounting tilt, robust against the short events themselves); a sample is
// marked when the length of its difference from that level exceeds
// thresholdG. Returns the frame numbers of the marked samples in sample
// order, each frame once. A threshold that is not positive marks nothing.
std::vector<int> HarshEventFrames(const std::vector<GSensorValue>& samples, double thresholdG);

// One stretch of marked samples: marked samples less than `mergeFrames`
// apart belong to the same event.
struct HarshRun {
    int firstFrame = 0;
    int lastFrame = 0;
    double peakG = 0;  // largest difference from the resting level, in g
};

// The marked samples of HarshEventFrames grouped into events, in sample order.
std::vector<HarshRun> HarshEventRuns(const std::vector<GSensorValue>& samples, double thresholdG,
                                     int mergeFrames);

}  // namespace zr
