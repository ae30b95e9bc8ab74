#pragma once
// The nine playback speeds: speed index 0..8 (4 = normal), the time factor
// that scales presentation times, and the display speed index of the label.
#include <cstdint>

namespace zr::speed {

constexpr int kCount = 9;
constexpr int kNormal = 4;
constexpr double kFactor[kCount] = {5.0, 4.0, 3.0, 2.0, 1.0, 0.5, 0.33, 0.25, 0.2};
constexpr int32_t kDisplayIndex[kCount] = {9, 8, 7, 6, 1, 2, 3, 4, 5};
constexpr const char* kLabel[kCount] = {"X1/5", "X1/4", "X1/3", "X1/2", "X1",
                                        "X2",   "X3",   "X4",   "X5"};

constexpr bool Valid(int s) {
    return s >= 0 && s < kCount;
}
constexpr double Factor(int s) {
    return Valid(s) ? kFactor[s] : 1.0;
}
constexpr int32_t DisplayIndex(int s) {
    return Valid(s) ? kDisplayIndex[s] : 1;
}
// Ring limits grow with fast playback: 1 up to normal speed, 5 at five times.
constexpr int Multiplier(int s) {
    return s <= 3 ? 1 : s - 3;
}

}  // namespace zr::speed
