#pragma once
// The --channel option of the commands that show or save pictures:
// "both" (0), "left" (1) or "right" (2), the recorder's two cameras.
#include <cstdint>
#include <string>

namespace zr::cli {

constexpr const char* kChannelValues = "both|left|right";

bool ParseChannel(const std::string& text, int32_t& value);

}  // namespace zr::cli
