#pragma once
// Where every part of the main window goes, as pure arithmetic on sizes:
// the view mode, the screen and its free area, the window's corner and which
// floating windows are open and docked go in; rectangles come out. The
// window is as high as what it shows, and it fits the free area of the
// screen together with the map beside it: the list gets shorter first, then
// the video area gets smaller keeping its aspect. CObjLayout applies the
// rectangles to the widgets; tests check them without any widget.
#include <array>
#include <cstdint>
#include <vector>

#include "app/SkinTable.h"

namespace zr::app {

struct LayoutRect {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutSize {
    int w = 0, h = 0;
    bool operator==(const LayoutSize&) const = default;
};

// Fixed measures of the window's parts.
namespace measure {
inline constexpr int kViewTopLarge = 36;     // view top in mode 0 and without the list
inline constexpr int kHeightBelowView = 95;  // mode 0: window height - view height
inline constexpr int kSliderHeight = 11;
inline constexpr int kProgressHeight = 20;
inline constexpr int kListHeight = 160;     // 0.25 x 640
inline constexpr int kListMinHeight = 100;  // about four rows: the list shrinks no further
inline constexpr int kMinViewWidth = 424;   // the video area shrinks no further
inline constexpr int kButtonGap = 4;        // between the list and the button rows
inline constexpr int kGSensorHeight = 54;
inline constexpr int kButtonPitchX = 25;
inline constexpr int kButtonPitchY = 24;
inline constexpr int kButtonSize = 24;  // nominal cell of one button picture
inline constexpr int kButtonMarginRight = 8;
inline constexpr int kMapDockedWidth = 300;
inline constexpr int kVolumeWidth = 100;
inline constexpr int kVolumeHeight = 16;
inline constexpr int kGridLabelWidth = 50;
}  // namespace measure

struct LayoutInput {
    int viewMode = 2;               // 0 large, 1 medium, 2 small; 3..5 double channel
    LayoutSize screen{1920, 1080};  // the screen holding the window
    // The screen's area without panels and docks, screen coordinates; empty
    // means the whole screen.
    LayoutRect available{};
    int windowX = 0, windowY = 0;  // the window's corner before the layout
    bool gridPresent = true;
    bool listPresent = true;
    bool mapPresent = false;
    bool mapDocked = false;
    LayoutRect mapOwn{800, 8, 300, 300};  // undocked map window, screen coordinates
    bool mapPlaced = false;               // the undocked map window has had its first place
    bool gsensorPresent = false;
    bool gsensorDocked = false;
    LayoutRect gsensorOwn{8, 526, 848, 54};  // undocked G-sensor window
    bool gsensorPlaced = false;              // the undocked one has had its first place
    bool gpsPanel = false;                   // speed-unit buttons shown
    bool speedMph = false;                   // 1120 shown instead of 1119
    bool repeatOn = false;                   // picture 258 instead of 257
    bool paused = true;                      // picture 153 (Play) instead of 152 (Pause)
};

struct ButtonPlace {
    int id = 0;
    int bitmap = 0;
    bool visible = false;
    LayoutRect rect;  // window coordinates, nominal 24 x 24 cell
};

struct LayoutGeometry {
    LayoutRect body;  // the window, screen coordinates
    LayoutRect view;  // the rest in window coordinates
    LayoutRect progress;
    LayoutRect slider;
    LayoutRect list;
    LayoutRect grid;
    LayoutRect volume;
    LayoutRect volumeIcon;
    LayoutRect statusIcon;
    LayoutRect statusText;
    LayoutRect map;      // screen coordinates (a top-level window)
    LayoutRect gsensor;  // screen coordinates
    bool listShown = false;
    bool gridShown = false;
    bool mapDocked = false;      // as laid out: never in mode 0
    bool gsensorDocked = false;  // as laid out: always in mode 0
    bool viewReduced = false;    // the video area is smaller than its mode's size
    int sliderChannel = 0;       // seek slider pictures for the view width
    int sliderThumb = 0;
    std::array<int, 5> listColumns{};
    std::vector<ButtonPlace> buttons;

    // The place of button `id`; a default place (invisible) when unknown.
    ButtonPlace Button(int id) const;
};

// Video area size of a view mode (0..5); mode 2's size for any other value.
LayoutSize ViewSize(int viewMode);
// The area the window and its map must fit: the free area, else the screen.
LayoutRect AvailableArea(const LayoutInput& in);
// The largest size of the aspect of `nominal` (exact, in whole steps of its
// reduced ratio) that is at most `width` x `height`; `nominal` itself when
// that fits.
LayoutSize FitAspect(LayoutSize nominal, int width, int height);
// The three view-size buttons need a screen at least 1025 x 768.
bool ViewButtonsShown(LayoutSize screen);
// Everything at once.
LayoutGeometry ComputeLayout(const LayoutInput& in, const SkinTable& skin = kSkinTable);

}  // namespace zr::app
