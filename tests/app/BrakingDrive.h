#pragma once
// One clip of two 1280x720 recordings of 4 s; the second brakes hard in its
// middle (from frame 60). Include before Qt's headers (see sim/DemoMaker.h).
#include <cstdint>
#include <vector>

#include "sim/RecordingPlan.h"

namespace zr::app::uitest {

inline std::vector<sim::RecordingPlan> BrakingDrive() {
    std::vector<sim::RecordingPlan> plans;
    for (int i = 0; i < 2; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::Hd720);
        p.seconds = 4;
        p.startTime = sim::RecordingPlan::AddSeconds({24, 3, 15, 8, 30, 0}, 4 * i);
        p.driveSecond = 4 * i;
        p.hardBraking = i == 1;
        p.seed = static_cast<uint32_t>(i + 1);
        plans.push_back(p);
    }
    return plans;
}

}  // namespace zr::app::uitest
