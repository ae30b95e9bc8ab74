#pragma once
// Runs a card maintenance operation (format, remove format, speed test) the
// way the desktop toolbox does: as a job of a player controller, drawing the
// progress messages on a progress bar and waiting for the end message.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/UiMessages.h"

namespace zr::cli {

// event: CARD_EVENT_*; endMessage: msg::kToolDone or msg::kSpeedTestDone.
// False when the job could not start; otherwise `end` is the end message.
bool RunCardTool(const char* label, int32_t event, const std::string& drive,
                 std::vector<uint8_t> headerTemplate, int endMessage, UiMessage& end);

}  // namespace zr::cli
