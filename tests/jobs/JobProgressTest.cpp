// A job's percent: reported from 0, only when it grew, never past 100.
#include "jobs/JobProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace zr {
namespace {

// One row of the table: the total given to Begin, the units of each Advance call, and the value
// each call must return, kNone where no new percent is due.
struct Case {
    const char* name;
    uint64_t total;
    std::vector<uint64_t> steps;  // units done, one Advance each
    std::vector<int> reported;    // what each Advance returned
};

TEST(JobProgress, ReportsEachPercentOnceAndStaysWithin100) {
    const int none = JobProgress::kNone;
    // In the fine-units row the running totals are 1, 6, 10 and 1000 of 1000, giving percents 0,
    // 0, 1 and 100. Only the last two grow past the 0 that Begin already reported.
    const Case cases[] = {
        {"four recordings", 4, {1, 1, 1, 1}, {25, 50, 75, 100}},
        {"three: thirds round down", 3, {1, 1, 1}, {33, 66, 100}},
        {"fine units: only growth is said", 1000, {1, 5, 4, 990}, {none, none, 1, 100}},
        {"more than announced stays full", 2, {1, 1, 1}, {50, 100, none}},
        {"nothing announced: the first step is all", 0, {1, 1}, {100, none}},
        {"a step of no units says nothing", 10, {0, 1, 0}, {none, 10, none}},
    };
    for (const Case& c : cases) {
        // A fresh object per row keeps one case's progress out of the next.
        JobProgress progress;
        EXPECT_EQ(progress.Begin(c.total), 0) << c.name;
        std::vector<int> reported;
        for (uint64_t units : c.steps) reported.push_back(progress.Advance(units));
        EXPECT_EQ(reported, c.reported) << c.name;
        EXPECT_LE(progress.Percent(), 100) << c.name;
    }
}

TEST(JobProgress, ReachNeverGoesBackAndBeginStartsOver) {
    JobProgress progress;
    progress.Begin(200);
    EXPECT_EQ(progress.Reach(100), 50);
    EXPECT_EQ(progress.Reach(40), JobProgress::kNone);  // an earlier mark changes nothing
    EXPECT_EQ(progress.Percent(), 50);
    EXPECT_EQ(progress.Advance(2), 51);  // from the furthest mark
    // A mark past the total reports 100 rather than 500.
    EXPECT_EQ(progress.Reach(1000), 100);
    EXPECT_EQ(progress.Begin(4), 0);
    EXPECT_EQ(progress.Percent(), 0);
    EXPECT_EQ(progress.Advance(), 25);
}

}  // namespace
}  // namespace zr
