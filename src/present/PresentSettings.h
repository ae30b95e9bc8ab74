#pragma once
// The player controller's display settings that the renderers read on the
// playback thread while the user interface changes them; every value is an
// atomic word (a change takes effect with the next frame or repaint).
#include <atomic>
#include <cstdint>

namespace zr {

struct PresentSettings {
    // Written by the renderer: the picture as last shown and its scaled size.
    std::atomic<int32_t> displayWidth{0};
    std::atomic<int32_t> displayHeight{0};
    std::atomic<int32_t> textAreaWidth{0};
    std::atomic<int32_t> textAreaHeight{0};

    std::atomic<int32_t> rotate180{0};
    std::atomic<int32_t> stretch{0};
    std::atomic<int32_t> channelSelect{0};  // 0 both, 1 left half, 2 right half
    // Signed percentages, 0 neutral. The controller starts with 0, 0x10000,
    // 0x10000, which the 32-bit colour arithmetic also maps to neutral.
    std::atomic<int32_t> brightness{0};
    std::atomic<int32_t> contrast{0x10000};
    std::atomic<int32_t> saturation{0x10000};
    std::atomic<int32_t> presentEnabled{1};
    std::atomic<int32_t> displaySpeedIndex{1};
    std::atomic<int32_t> stopped{0};
    std::atomic<int32_t> labelFontSize{168};  // tenths of a point
    // Frames for which the renderer rebuilds its scaler (a snapshot sets 2).
    std::atomic<int32_t> rebuildScaler{0};
};

}  // namespace zr
