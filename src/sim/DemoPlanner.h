#pragma once
// Which recordings the demo card and the demo files hold. The built-in demo
// has clips of every picture kind (1280x720, two channels 1280x480, 720x240
// and 720x288 at 25 fps), one locked group with a hard-braking event and one
// recording cut by a power loss; custom demos cycle through the same kinds.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/RecordingPlan.h"

namespace zr::sim {

struct DemoOptions {
    int recordings = 0;    // 0: the built-in demo
    uint32_t seconds = 0;  // 0: the built-in length
    uint32_t seed = 1;
    uint32_t audioRate = 16160;  // samples per second
    bool withDamaged = true;     // the last recording loses power
};

class DemoPlanner {
  public:
    static constexpr uint32_t kDefaultSeconds = 10;
    static constexpr uint32_t kClipLength = 3;  // recordings per clip

    static std::vector<RecordingPlan> Plan(const DemoOptions& options);

    // Sets one option by its command-line name ("recordings", "seconds",
    // "seed", "audio-rate"); false with a message for a bad value.
    static bool ApplyOption(const std::string& name, const std::string& value, DemoOptions& options,
                            std::string& error);
    static const char* const kOptionNames[4];

    // "8G", "512M", "2048K" or plain bytes; false for anything else.
    static bool ParseByteSize(const std::string& text, uint64_t& bytes);
    // A whole number within [low, high].
    static bool ParseNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value);
};

}  // namespace zr::sim
