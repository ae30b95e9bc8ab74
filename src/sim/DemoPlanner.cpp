/*
 * Turns demo options into recording plans and parses the command-line values that set those
 * options. Plan walks the recordings in order, grouping kClipLength of them into a clip. The
 * recordings of a clip share a picture kind, a group key and a drive seed. A running clock starts
 * each recording where the previous one ended, with a gap between clips. ApplyOption range-checks
 * each option through ParseNumber, and ParseByteSize adds a unit suffix on top of ParseNumber.
 */
#include "sim/DemoPlanner.h"

namespace zr::sim {

std::vector<RecordingPlan> DemoPlanner::Plan(const DemoOptions& options) {
    static const PictureKind kKinds[] = {PictureKind::Hd720, PictureKind::TwoChannel,
                                         PictureKind::HalfHeightNtsc, PictureKind::HalfHeightPal};
    // The built-in demo: four clips of three plus the damaged recording.
    const int count = options.recordings > 0 ? options.recordings : 4 * kClipLength + 1;
    const uint32_t seconds = options.seconds ? options.seconds : kDefaultSeconds;
    std::vector<RecordingPlan> plans;
    std::array<uint8_t, 6> clock{24, 3, 15, 8, 30, 0};
    int previousClip = -1;
    for (int i = 0; i < count; ++i) {
        // Only the last recording is damaged, and only when there is more than one recording and
        // withDamaged is set.
        const bool damaged = options.withDamaged && count > 1 && i == count - 1;
        // The damaged recording is a clip of its own, like a drive cut short.
        const int clip = damaged ? (i - 1) / static_cast<int>(kClipLength) + 1
                                 : i / static_cast<int>(kClipLength);
        const bool newClip = clip != previousClip;
        // The 120 seconds come on top of the previous recording's length, which was already added
        // at the end of the last pass.
        if (newClip && i > 0) clock = RecordingPlan::AddSeconds(clock, 120);  // between drives
        RecordingPlan plan =
            RecordingPlan::ForKind(damaged ? PictureKind::HalfHeightNtsc : kKinds[clip % 4]);
        plan.seconds = seconds;
        plan.startTime = clock;
        // Keys run 1..255 and are never 0: clip 0 gets 1, and clip 255 wraps back to 1.
        plan.groupKey = static_cast<uint8_t>(clip % 255 + 1);
        // The offset within the clip: with 10-second recordings, the second recording of a clip
        // starts at 10.
        plan.driveSecond = damaged ? 0 : (i % kClipLength) * seconds;
        plan.seed = options.seed + static_cast<uint32_t>(i);
        // Recordings of one clip share a drive seed, while each recording gets its own seed.
        plan.driveSeed = options.seed + static_cast<uint32_t>(clip);
        plan.audioRate = options.audioRate;
        // The second clip is the one the recorder protected after hard braking.
        if (clip == 1 && !damaged) {
            plan.lockFlags = 0x08;
            // Only the middle recording of that clip is marked, for example recording 4.
            plan.hardBraking = i % kClipLength == 1;
        }
        plan.powerLoss = damaged;
        plans.push_back(plan);
        clock = RecordingPlan::AddSeconds(clock, seconds);
        previousClip = clip;
    }
    return plans;
}

const char* const DemoPlanner::kOptionNames[4] = {"recordings", "seconds", "seed", "audio-rate"};

bool DemoPlanner::ApplyOption(const std::string& name, const std::string& value,
                              DemoOptions& options, std::string& error) {
    uint64_t n = 0;
    if (name == "recordings") {
        // The comma expression sets the message and then returns false.
        if (!ParseNumber(value, 1, 256, n)) return error = "--recordings must be 1..256", false;
        options.recordings = static_cast<int>(n);
    } else if (name == "seconds") {
        if (!ParseNumber(value, 1, 600, n)) return error = "--seconds must be 1..600", false;
        options.seconds = static_cast<uint32_t>(n);
    } else if (name == "seed") {
        if (!ParseNumber(value, 0, 0xFFFFFF, n)) return error = "--seed must be 0..16777215", false;
        options.seed = static_cast<uint32_t>(n);
    } else if (name == "audio-rate") {
        // Whole 505-sample ADPCM blocks per second: 8080 Hz is 16, 16160 Hz 32.
        if (!ParseNumber(value, 505, 48480, n) || n % 505 != 0)
            return error = "--audio-rate must be a multiple of 505 (8080, 16160, ...)", false;
        options.audioRate = static_cast<uint32_t>(n);
    } else {
        return error = "unknown option --" + name, false;
    }
    return true;
}

bool DemoPlanner::ParseNumber(const std::string& text, uint64_t low, uint64_t high,
                              uint64_t& value) {
    // Digits only, so stoull sees no sign or spaces. At most 19 digits keeps the value below 2^64,
    // so stoull cannot overflow.
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return value >= low && value <= high;
}

bool DemoPlanner::ParseByteSize(const std::string& text, uint64_t& bytes) {
    if (text.empty()) return false;
    uint64_t unit = 1;
    std::string digits = text;
    switch (text.back()) {
        case 'K':
        case 'k':
            unit = 1ull << 10;
            break;
        case 'M':
        case 'm':
            unit = 1ull << 20;
            break;
        case 'G':
        case 'g':
            unit = 1ull << 30;
            break;
        default:
            break;
    }
    // The suffix is stripped: "8G" leaves "8" with a unit of 2^30. A bare "G" leaves nothing and
    // is rejected.
    if (unit != 1) digits.pop_back();
    uint64_t n = 0;
    // Up to 64 TiB: far above any card, far below overflow.
    if (!ParseNumber(digits, 1, (64ull << 40) / unit, n)) return false;
    // For example, 8 x 2^30 = 8589934592 bytes.
    bytes = n * unit;
    return true;
}

}  // namespace zr::sim
