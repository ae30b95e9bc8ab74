#include "app/LayoutGeometry.h"

#include <algorithm>

namespace zr::app {

namespace {

using namespace measure;

constexpr LayoutSize kViewSizes[] = {{1280, 720}, {848, 480}, {640, 360},
                                     {1280, 480}, {848, 320}, {640, 240}};
constexpr int kViewModes = static_cast<int>(std::size(kViewSizes));

// Window widths of the medium and small views with the list and grid beside
// them; a wider (double-channel) view widens the window by as much.
constexpr int kMediumWindowWidth = 936 + 212;
constexpr int kSmallWindowWidth = 936;

// The window is pulled back inside screens of these widths only.
constexpr int kPullInMinWidth = 641;
constexpr int kPullInMaxWidth = 1999;
constexpr int kBottomReserve = 32;  // room kept below the window (task bar)

// Grid widths: the small view's width subtracted from these.
constexpr int kGridSpanWithList = 928;
constexpr int kGridSpanAlone = 932;
constexpr int kSmallViewWidth = 640;

constexpr int kListBaseWidths[5] = {50, 50, 130, 70, 80};
constexpr int kListBaseSum = 380;

// Control buttons, left to right as the user sees them, packed against the
// right edge; hidden ones leave no gap.
constexpr int kBottomRow[] = {button::kOpen,     button::kStop,   button::kPlayPause,
                              button::kSlow,     button::kFast,   button::kSnapshot,
                              button::kRotation, button::kRepeat, button::kColour};
constexpr int kUpperRow[] = {button::kSave, button::kDelete, button::kUnlock,  button::kRepair,
                             button::kKml,  button::kMap,    button::kGSensor, button::kSetting};
// View-size buttons in the title band, left of Min.
constexpr int kViewButtons[] = {button::kLarge, button::kMedium, button::kSmall};

struct Picture {
    int id;
    int bitmap;
};
constexpr Picture kPictures[] = {
    {button::kOpen, 162},        {button::kStop, 149},    {button::kPlayPause, 152},
    {button::kSlow, 160},        {button::kFast, 159},    {button::kSnapshot, 1005},
    {button::kSave, 154},        {button::kSetting, 161}, {button::kMin, 155},
    {button::kExit, 151},        {button::kDelete, 189},  {button::kUnlock, 198},
    {button::kGSensor, 196},     {button::kMap, 195},     {button::kLarge, 177},
    {button::kMedium, 178},      {button::kSmall, 179},   {button::kKmh, 202},
    {button::kMph, 203},         {button::kRepair, 204},  {button::kMapDock, 224},
    {button::kGSensorDock, 224}, {button::kKml, 246},     {button::kRotation, 256},
    {button::kRepeat, 257},      {button::kColour, 273},
};

int WindowWidth(int viewMode, int viewWidth) {
    if (viewMode == 0) return viewWidth;
    const LayoutSize medium = kViewSizes[1];
    if (viewWidth <= kSmallViewWidth) return kSmallWindowWidth;
    return kMediumWindowWidth + (viewWidth - medium.w);
}

LayoutRect PullInside(LayoutRect body, LayoutSize screen) {
    if (screen.w < kPullInMinWidth || screen.w > kPullInMaxWidth) return body;
    if (body.Right() > screen.w) body.x = screen.w - body.w >= 0 ? screen.w - body.w : 1;
    const int excess = body.Bottom() + kBottomReserve - screen.h;
    if (excess > 0) body.y = std::max(0, body.y - excess);
    return body;
}

bool ButtonShown(int id, const LayoutInput& in, const SkinTable& skin) {
    switch (id) {
        case button::kMap:
        case button::kKml:
            return skin.mapPresent != 0;
        case button::kGSensor:
            return skin.gsensorButtonPresent != 0;
        case button::kLarge:
        case button::kMedium:
        case button::kSmall:
            return ViewButtonsShown(in.screen);
        case button::kKmh:
            return in.gpsPanel && !in.speedMph;
        case button::kMph:
            return in.gpsPanel && in.speedMph;
        case button::kMapDock:
        case button::kGSensorDock:
            return false;
        default:
            return true;
    }
}

// The first place of a map window that floats beside a medium or small view:
// the skin's size, beside the window's right edge level with the view when
// the screen has room there, else inside the window's right edge just below
// the title band, so that it never hides the window's own Min and Exit.
LayoutRect FirstMapPlace(const LayoutGeometry& g, const LayoutInput& in) {
    const LayoutRect& own = in.mapOwn;
    if (g.body.Right() + own.w <= in.screen.w)
        return {g.body.Right(), g.body.y + g.view.y, own.w, own.h};
    return {std::max(g.body.Right() - own.w, 0), g.body.y + g.view.y, own.w, own.h};
}

int ButtonBitmap(int id, const LayoutInput& in) {
    if (id == button::kPlayPause) return in.paused ? bitmap::kPlay : bitmap::kPause;
    if (id == button::kRepeat) return in.repeatOn ? bitmap::kRepeatOn : bitmap::kRepeatOff;
    for (const Picture& p : kPictures)
        if (p.id == id) return p.bitmap;
    return 0;
}

void PlaceRow(const int* ids, size_t count, int y, int windowWidth, LayoutGeometry& g) {
    int x = windowWidth - kButtonMarginRight - kButtonSize;
    for (size_t i = count; i-- > 0;) {
        ButtonPlace* place = nullptr;
        for (ButtonPlace& b : g.buttons)
            if (b.id == ids[i]) place = &b;
        if (!place || !place->visible) continue;
        place->rect = {x, y, kButtonSize, kButtonSize};
        x -= kButtonPitchX;
    }
}

void PlaceButtons(const LayoutInput& in, const SkinTable& skin, LayoutGeometry& g) {
    const int w = g.body.w;
    const int h = g.body.h;
    for (const Picture& p : kPictures) {
        ButtonPlace b;
        b.id = p.id;
        b.bitmap = ButtonBitmap(p.id, in);
        b.visible = ButtonShown(p.id, in, skin);
        b.rect = {0, 0, kButtonSize, kButtonSize};
        g.buttons.push_back(b);
    }
    PlaceRow(kBottomRow, std::size(kBottomRow), h - kButtonPitchY, w, g);
    PlaceRow(kUpperRow, std::size(kUpperRow), h - 2 * kButtonPitchY, w, g);
    auto at = [&](int id, int x, int y) {
        for (ButtonPlace& b : g.buttons)
            if (b.id == id) b.rect = {x, y, kButtonSize, kButtonSize};
    };
    at(button::kExit, w - 50, 1);
    at(button::kMin, w - 75, 1);
    for (size_t i = 0; i < std::size(kViewButtons); ++i)
        at(kViewButtons[i], w - 150 + static_cast<int>(i) * kButtonPitchX, 1);
    at(button::kKmh, skin.speedUnitButtons.x, skin.speedUnitButtons.y);
    at(button::kMph, skin.speedUnitButtons.x, skin.speedUnitButtons.y);
}

}  // namespace

ButtonPlace LayoutGeometry::Button(int id) const {
    for (const ButtonPlace& b : buttons)
        if (b.id == id) return b;
    return ButtonPlace{};
}

LayoutSize ViewSize(int viewMode) {
    return viewMode >= 0 && viewMode < kViewModes ? kViewSizes[viewMode] : kViewSizes[2];
}

bool ShortScreen(int screenHeight) {
    return screenHeight >= 600 && screenHeight <= 767;
}

int SkinWindowHeight(int screenHeight, const SkinTable& skin) {
    if (screenHeight == 768) return 736;
    if (ShortScreen(screenHeight)) return 568;
    return skin.window.height;
}

bool ViewButtonsShown(LayoutSize screen) {
    return screen.w >= 1025 && screen.h >= 768;
}

LayoutGeometry ComputeLayout(const LayoutInput& in, const SkinTable& skin) {
    LayoutGeometry g;
    const int mode = in.viewMode >= 0 && in.viewMode < kViewModes ? in.viewMode : 2;
    const bool exact1024 = in.screen.w == 1024 && in.screen.h == 768;
    g.listShown = in.listPresent && mode != 0;
    g.gridShown = in.gridPresent && mode != 0;
    g.mapDocked = in.mapPresent && in.mapDocked && mode != 0;
    g.gsensorDocked = in.gsensorPresent && in.gsensorDocked && mode != 0;
    // A docked G-sensor window pushes the list down, except on 1024 x 768
    // where the window has no room to grow.
    const int gsensorRoom = g.gsensorDocked && !exact1024 ? kGSensorHeight : 0;

    // The video area.
    const LayoutSize vs = ViewSize(mode);
    if (mode == 0)
        g.view = {0, kViewTopLarge, vs.w, vs.h};
    else if (g.listShown)
        g.view = {skin.view.x, skin.view.y, vs.w, vs.h};
    else
        g.view = {1, kViewTopLarge, vs.w, vs.h};

    // The window: its corner stays, its size follows the mode.
    g.body.x = in.windowX;
    g.body.y = in.windowY;
    g.body.w = WindowWidth(mode, vs.w);
    g.body.h =
        mode == 0 ? vs.h + kHeightBelowView : SkinWindowHeight(in.screen.h, skin) + gsensorRoom;
    g.body = PullInside(g.body, in.screen);

    // Progress bar over the view's bottom edge, seek slider just below it.
    g.progress = {g.view.x, g.view.Bottom() - kProgressHeight, mode == 0 ? g.body.w - 2 : g.view.w,
                  kProgressHeight};
    g.slider = {g.view.x, g.view.Bottom(), g.view.w, kSliderHeight};
    const int belowView = skin.sliderBelowView ? g.slider.Bottom() : g.view.Bottom();

    // The list below the view (and the slider, and a docked G-sensor window).
    const int listHeight = kListHeight - (ShortScreen(in.screen.h) ? kSmallScreenCut : 0);
    g.list = {g.view.x, belowView + gsensorRoom, g.view.w, g.listShown ? listHeight : 0};
    const int share = (g.list.w - kListBaseSum - 2) / 5;
    for (size_t i = 0; i < g.listColumns.size(); ++i) g.listColumns[i] = kListBaseWidths[i] + share;

    // The grid beside the view, down to the list's bottom edge.
    if (mode != 0) {
        const int width = g.listShown ? kGridSpanWithList - kSmallViewWidth - g.view.x
                                      : kGridSpanAlone - kSmallViewWidth;
        const int bottom = g.listShown ? g.list.Bottom() : belowView + gsensorRoom;
        g.grid = {g.view.Right(), g.view.y, width, bottom - g.view.y};
    }

    // The loudspeaker picture names the slider that follows it.
    g.volumeIcon = {8, g.body.h - kButtonPitchY, kButtonSize, kButtonSize};
    g.volume = {g.volumeIcon.Right() + 4,
                g.body.h - kButtonPitchY + (kButtonSize - kVolumeHeight) / 2, kVolumeWidth,
                kVolumeHeight};
    g.statusIcon = {540, g.body.h - 26, 16, 16};
    g.statusText = {560, g.body.h - 25, 100, 13};

    // Seek slider pictures by view width.
    if (vs.w >= 1280) {
        g.sliderChannel = 343;
        g.sliderThumb = 346;
    } else if (vs.w >= 848) {
        g.sliderChannel = 342;
        g.sliderThumb = 345;
    } else {
        g.sliderChannel = 341;
        g.sliderThumb = 344;
    }

    PlaceButtons(in, skin, g);

    // Floating windows, screen coordinates.
    if (mode == 0)
        g.map = {g.body.Right() - 300, 100, 290, 310};
    else if (g.mapDocked)
        g.map = {g.body.Right(), g.body.y + g.view.y, kMapDockedWidth, g.view.h};
    else if (in.mapPlaced)
        g.map = in.mapOwn;
    else
        g.map = FirstMapPlace(g, in);
    if (mode == 0)
        g.gsensor = {g.body.x, g.body.Bottom() - 48, g.body.w, kGSensorHeight};
    else if (g.gsensorDocked)
        g.gsensor = {g.body.x + g.view.x, g.body.y + g.slider.Bottom(), g.view.w, kGSensorHeight};
    else
        g.gsensor = in.gsensorOwn;
    return g;
}

}  // namespace zr::app
