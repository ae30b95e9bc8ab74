#pragma once
// Makes the demo card (a sparse image formatted in the recorder's layout,
// with recordings in its slots and locked groups in its lock map) and the
// demo files (the same recordings as PC files).
#include <cstdint>
#include <string>
#include <vector>

#include "sim/CardRecordingWriter.h"
#include "sim/DemoPlanner.h"

namespace zr::sim {

struct DemoRecording {
    std::string name;  // slot name or file name
    RecordingPlan plan;
    RecordingResult result;
};

struct DemoReport {
    std::vector<DemoRecording> recordings;
    uint32_t slotCount = 0;  // slots of the formatted card
    std::string error;
};

class DemoMaker {
  public:
    static constexpr uint64_t kDefaultCardBytes = 8ull << 30;

    // Formats `image` (created or replaced) as a card of sizeBytes and
    // records the plans into its first slots.
    static bool MakeCard(const std::string& image, uint64_t sizeBytes,
                         const std::vector<RecordingPlan>& plans, DemoReport& report);
    // Writes the plans as PC files "PICT0001.avi" ... into folder (created).
    static bool MakeFiles(const std::string& folder, const std::vector<RecordingPlan>& plans,
                          DemoReport& report);

  private:
    static bool SetLockMap(const std::string& image, uint64_t tableOffset,
                           const std::vector<RecordingPlan>& plans, std::string& error);
};

}  // namespace zr::sim
