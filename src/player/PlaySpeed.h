#pragma once
// The speed index the player takes: 0 (one fifth) .. 4 (normal) .. 8 (five
// times), one step per press of the speed buttons.
namespace zr::speed {

constexpr int kSlowest = 0;
constexpr int kNormal = 4;
constexpr int kFastest = 8;

}  // namespace zr::speed
