#pragma once
// The build's user-interface defaults: which optional windows exist, where
// the window and its parts go first, and the colours of the list, the grid
// and the progress bar. Colours are 0x00BBGGRR, as the recorder's tools have
// always stored them. No Qt in here, so the layout can be computed in tests.
#include <cstdint>

namespace zr::app {

struct SkinRect {
    int32_t x, y, width, height;
};

struct SkinPoint {
    int32_t x, y;
};

struct SkinTable {
    int32_t mapPresent;
    int32_t mapEnabledByDefault;
    int32_t gsensorButtonPresent;
    int32_t gsensorEnabledByDefault;
    int32_t sliderBelowView;
    SkinRect window;
    SkinRect view;
    SkinRect grid;
    SkinRect map;
    SkinRect gsensorStrip;
    uint32_t listText;
    uint32_t gridHeaderText;
    uint32_t gridHeaderBack;
    uint32_t progressBar;
    uint32_t progressBack;
    uint32_t progressText;
    uint32_t progressTextOnBar;
    uint32_t lockedText;
    uint32_t lockedBack;
    uint32_t damagedText;
    uint32_t damagedBack;
    int32_t displayValue;
    uint32_t gsensorWindowColour;
    SkinPoint minButton;
    SkinPoint exitButton;
    SkinPoint speedUnitButtons;
};

inline constexpr SkinTable kSkinTable{
    .mapPresent = 1,
    .mapEnabledByDefault = 1,
    .gsensorButtonPresent = 1,
    .gsensorEnabledByDefault = 1,
    .sliderBelowView = 1,
    .window = {0, 0, 936, 752},
    .view = {8, 38, 848, 480},
    .grid = {8, 526, 200, 100},
    .map = {800, 8, 320, 240},
    .gsensorStrip = {8, 526, 848, 54},
    .listText = 0x000000,
    .gridHeaderText = 0xFFFFFF,
    .gridHeaderBack = 0x808080,
    .progressBar = 0x3F1B16,
    .progressBack = 0xFFFFFF,
    .progressText = 0x000000,
    .progressTextOnBar = 0xFFFFFF,
    .lockedText = 0x000000,
    .lockedBack = 0xCCFFFF,
    .damagedText = 0x000000,
    .damagedBack = 0xCCCCFF,
    .displayValue = 0,
    .gsensorWindowColour = 0x281414,
    .minButton = {850, 1},
    .exitButton = {876, 1},
    .speedUnitButtons = {710, 19},
};

// 0x00BBGGRR -> 0xRRGGBB, the order Qt's QColor(QRgb) reads.
constexpr uint32_t SkinColourToRgb(uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// Control numbers of the main window's buttons.
namespace button {
inline constexpr int kOpen = 32786;
inline constexpr int kStop = 1001;
inline constexpr int kPlayPause = 1002;
inline constexpr int kSave = 1003;
inline constexpr int kSnapshot = 1004;
inline constexpr int kExit = 1011;
inline constexpr int kSetting = 1014;
inline constexpr int kMin = 1015;
inline constexpr int kSlow = 1095;
inline constexpr int kFast = 1096;
inline constexpr int kDelete = 1112;
inline constexpr int kUnlock = 1113;
inline constexpr int kGSensor = 1114;
inline constexpr int kMap = 1115;
inline constexpr int kLarge = 1116;
inline constexpr int kMedium = 1117;
inline constexpr int kSmall = 1118;
inline constexpr int kKmh = 1119;
inline constexpr int kMph = 1120;
inline constexpr int kRepair = 1121;
inline constexpr int kMapDock = 1122;
inline constexpr int kGSensorDock = 1123;
inline constexpr int kKml = 1124;
inline constexpr int kRotation = 1125;
inline constexpr int kRepeat = 1126;
inline constexpr int kColour = 1127;
}  // namespace button

// Bitmap numbers of pictures that are not button strips.
namespace bitmap {
inline constexpr int kBackground = 148;
inline constexpr int kStatePictures = 165;  // eight 16x16 pictures side by side
inline constexpr int kPause = 152;
inline constexpr int kPlay = 153;
inline constexpr int kRepeatOff = 257;
inline constexpr int kRepeatOn = 258;
inline constexpr int kVolumeChannel = 190;
inline constexpr int kVolumeChannelLit = 191;
inline constexpr int kVolumeThumb = 192;
inline constexpr int kColourThumb = 194;
}  // namespace bitmap

// Pictures of bitmap 165 used by the list and the grid.
namespace statepic {
inline constexpr int kNone = 0;
inline constexpr int kLocked = 1;
inline constexpr int kDamaged = 2;
inline constexpr int kLockedM = 3;
inline constexpr int kLockedG = 4;
inline constexpr int kLockedGM = 5;
}  // namespace statepic

}  // namespace zr::app
