/*
 * Builds recording plans. ForKind picks the size and frame rate for a picture kind, Series makes a
 * run of plans a minute apart with group keys, AddSeconds moves a start time through the calendar,
 * and AudioChunkBytes sizes one second of ADPCM sound.
 */
#include "sim/RecordingPlan.h"

#include <algorithm>
#include <ctime>

#include "present/ImaAdpcm.h"

namespace zr::sim {

RecordingPlan RecordingPlan::ForKind(PictureKind kind) {
    RecordingPlan plan;
    plan.kind = kind;
    switch (kind) {
        case PictureKind::Hd720:
            plan.width = 1280, plan.height = 720, plan.fps = 30;
            break;
        case PictureKind::TwoChannel:
            plan.width = 1280, plan.height = 480, plan.fps = 30;
            break;
        case PictureKind::HalfHeightNtsc:
            plan.width = 720, plan.height = 240, plan.fps = 30;
            break;
        case PictureKind::HalfHeightPal:
            plan.width = 720, plan.height = 288, plan.fps = 25;
            break;
    }
    return plan;
}

std::array<uint8_t, 6> RecordingPlan::AddSeconds(const std::array<uint8_t, 6>& time,
                                                 uint32_t seconds) {
    std::tm tm{};
    // Stored years count from 2000 while tm_year counts from 1900, hence the +100. Months are
    // 1-based in the array and 0-based in tm.
    tm.tm_year = time[0] + 100;
    tm.tm_mon = time[1] - 1;
    tm.tm_mday = time[2];
    tm.tm_hour = time[3];
    tm.tm_min = time[4];
    // Seconds past 59 are left for timegm to carry. For example, 08:30:00 plus 60 gives 08:31:00,
    // and 23:59:30 on 31 December 24 plus 60 gives 00:00:30 on 1 January 25.
    tm.tm_sec = time[5] + static_cast<int>(seconds);
    // timegm normalises the fields without any time-zone or daylight shift.
    const std::time_t t = timegm(&tm);
    std::tm out{};
    gmtime_r(&t, &out);
    return {static_cast<uint8_t>(out.tm_year - 100), static_cast<uint8_t>(out.tm_mon + 1),
            static_cast<uint8_t>(out.tm_mday),       static_cast<uint8_t>(out.tm_hour),
            static_cast<uint8_t>(out.tm_min),        static_cast<uint8_t>(out.tm_sec)};
}

uint32_t RecordingPlan::AudioChunkBytes() const {
    // A partial block counts as a whole one, so a chunk never holds fewer samples than audioRate.
    const uint32_t blocks =
        (audioRate + ImaAdpcm::kSamplesPerBlock - 1) / ImaAdpcm::kSamplesPerBlock;
    return blocks * ImaAdpcm::kBlockBytes;
}

const char* RecordingPlan::KindName(PictureKind kind) {
    switch (kind) {
        case PictureKind::Hd720:
            return "1280x720";
        case PictureKind::TwoChannel:
            return "1280x480 two channels";
        case PictureKind::HalfHeightNtsc:
            return "720x240";
        case PictureKind::HalfHeightPal:
            return "720x288";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

std::vector<RecordingPlan> RecordingPlan::Series(PictureKind kind, int count, uint32_t seconds,
                                                 int perGroup) {
    std::vector<RecordingPlan> plans;
    // The first plan starts at the default start time, since ForKind leaves startTime untouched.
    auto clock = ForKind(kind).startTime;
    for (int i = 0; i < count; ++i) {
        RecordingPlan p = ForKind(kind);
        p.seconds = seconds;
        p.startTime = clock;
        // For example, perGroup 3 gives keys 1, 1, 1, 2, 2, 2, 3 and so on. A perGroup below 1
        // counts as 1, giving each plan its own key.
        p.groupKey = static_cast<uint8_t>(1 + i / std::max(perGroup, 1));
        clock = AddSeconds(clock, 60);
        plans.push_back(p);
    }
    return plans;
}

}  // namespace zr::sim
