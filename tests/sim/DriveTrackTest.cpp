// A clip's recordings continue one drive: where one recording's GPS track
// ends, the next one's begins a second of driving further on.
#include <gtest/gtest.h>

#include <cmath>

#include "container/GpsConversion.h"
#include "sim/DemoPlanner.h"
#include "sim/SideDataGenerator.h"

namespace zr::sim {
namespace {

std::vector<GPSPoint> Track(const RecordingPlan& plan) {
    const SideData side = SideDataGenerator(plan).Generate(plan.seconds);
    std::vector<GPSPoint> fixed;
    for (const GPSPoint& p :
         ConvertGpsBlock(side.gps.data(), static_cast<uint32_t>(side.gps.size())))
        if (p.Valid) fixed.push_back(p);
    return fixed;
}

double MetresBetween(const GPSPoint& a, const GPSPoint& b) {
    const double dLat = (b.Latitude - a.Latitude) * 111320.0;
    const double dLon =
        (b.Longitude - a.Longitude) * 111320.0 * std::cos(a.Latitude * M_PI / 180.0);
    return std::hypot(dLat, dLon);
}

TEST(DriveTrackTest, TheRecordingsOfAClipDrawOneConnectedTrack) {
    DemoOptions options;
    options.recordings = 6;
    options.seconds = 8;
    const std::vector<RecordingPlan> plans = DemoPlanner::Plan(options);
    ASSERT_EQ(plans.size(), 6u);
    for (size_t i = 1; i < plans.size(); ++i) {
        const std::vector<GPSPoint> before = Track(plans[i - 1]);
        const std::vector<GPSPoint> after = Track(plans[i]);
        ASSERT_FALSE(before.empty());
        ASSERT_FALSE(after.empty());
        // At most two fixes are missing at the seam (a tunnel second each
        // side), so the gap is at most three seconds at up to 62 km/h.
        const double gap = MetresBetween(before.back(), after.front());
        if (plans[i].groupKey == plans[i - 1].groupKey)
            EXPECT_LT(gap, 3 * 62 / 3.6 + 1) << "recording " << i;
        else
            EXPECT_GT(gap, 300.0) << "recording " << i << " starts a new drive elsewhere";
    }
}

}  // namespace
}  // namespace zr::sim
