#include "app/LayoutGeometry.h"

#include <algorithm>
#include <numeric>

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

int NominalWindowWidth(int viewMode, int viewWidth) {
    if (viewMode == 0) return viewWidth;
    const LayoutSize medium = kViewSizes[1];
    if (viewWidth <= kSmallViewWidth) return kSmallWindowWidth;
    return kMediumWindowWidth + (viewWidth - medium.w);
}

int Clamp(int value, int low, int high) {
    return high < low ? low : std::clamp(value, low, high);
}

bool Overlap(const LayoutRect& a, const LayoutRect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.Right() && b.x < a.Right() &&
           a.y < b.Bottom() && b.y < a.Bottom();
}

LayoutRect Offset(const LayoutRect& r, const LayoutRect& by) {
    return {r.x + by.x, r.y + by.y, r.w, r.h};
}

// The window's size for a video area and list height: what it shows, from
// the title band down to the two button rows.
struct Frame {
    int viewMode;
    LayoutSize nominal;  // the mode's video area
    int viewTop;
    int belowView;  // slider (when it lies below the view) in pixels
    int gsensorRoom;
    bool listShown;

    int Width(LayoutSize view) const {
        return NominalWindowWidth(viewMode, nominal.w) - (nominal.w - view.w);
    }
    int Height(LayoutSize view, int listHeight) const {
        const int bottom = viewTop + view.h + belowView + gsensorRoom;
        if (viewMode == 0) return bottom + 2 * kButtonPitchY;  // the view's height + 95
        return bottom + (listShown ? listHeight : 0) + kButtonGap + 2 * kButtonPitchY;
    }
};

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

// A floating window's first place: beside the window's right edge level
// with the view, else beside its left edge, kept inside the free area.
LayoutRect BesideWindow(const LayoutGeometry& g, const LayoutRect& area, int w, int h) {
    int x = g.body.Right();
    if (x + w > area.Right()) x = g.body.x - w >= area.x ? g.body.x - w : area.Right() - w;
    const int y = Clamp(g.body.y + g.view.y, area.y, area.Bottom() - h);
    return {std::max(x, area.x), y, w, h};
}

// The undocked G-sensor strip's first place: just below the window, else
// just above it, else at the free area's bottom edge.
LayoutRect BelowWindow(const LayoutGeometry& g, const LayoutRect& area, int w, int h) {
    const int x = Clamp(g.body.x + g.view.x, area.x, area.Right() - w);
    if (g.body.Bottom() + h <= area.Bottom()) return {x, g.body.Bottom(), w, h};
    if (g.body.y - h >= area.y) return {x, g.body.y - h, w, h};
    return {x, area.Bottom() - h, w, h};
}

// A window the user placed stays there unless it would hide the picture or
// the grid (the window grew under it) or left the free area.
bool PlaceStillGood(const LayoutRect& own, const LayoutGeometry& g, const LayoutRect& area) {
    const bool inside = own.x >= area.x && own.y >= area.y && own.Right() <= area.Right() &&
                        own.Bottom() <= area.Bottom();
    return inside && !Overlap(own, Offset(g.view, g.body)) &&
           !(g.gridShown && Overlap(own, Offset(g.grid, g.body)));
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

bool ViewButtonsShown(LayoutSize screen) {
    return screen.w >= 1025 && screen.h >= 768;
}

LayoutRect AvailableArea(const LayoutInput& in) {
    if (in.available.w > 0 && in.available.h > 0) return in.available;
    return {0, 0, in.screen.w, in.screen.h};
}

LayoutSize FitAspect(LayoutSize nominal, int width, int height) {
    if (nominal.w <= width && nominal.h <= height) return nominal;
    const int step = std::gcd(nominal.w, nominal.h);
    const int aw = nominal.w / step;
    const int ah = nominal.h / step;
    const int k = std::max(1, std::min(width / aw, height / ah));
    return {aw * k, ah * k};
}

LayoutGeometry ComputeLayout(const LayoutInput& in, const SkinTable& skin) {
    LayoutGeometry g;
    const int mode = in.viewMode >= 0 && in.viewMode < kViewModes ? in.viewMode : 2;
    const LayoutRect area = AvailableArea(in);
    g.listShown = in.listPresent && mode != 0;
    g.gridShown = in.gridPresent && mode != 0;
    g.mapDocked = in.mapPresent && in.mapDocked && mode != 0;
    // In the large view the strip always lies below the picture, where the
    // window makes room for it.
    g.gsensorDocked = in.gsensorPresent && (in.gsensorDocked || mode == 0);
    const int gsensorRoom = g.gsensorDocked ? kGSensorHeight : 0;

    // The video area and the list: the mode's sizes when the window and
    // the map beside it fit the free area; else the list gets shorter, then
    // the video area smaller, keeping its aspect.
    const LayoutSize nominal = ViewSize(mode);
    const Frame frame{mode,
                      nominal,
                      mode == 0 || !g.listShown ? kViewTopLarge : skin.view.y,
                      skin.sliderBelowView ? kSliderHeight : 0,
                      gsensorRoom,
                      g.listShown};
    const int mapRoom = in.mapPresent ? (g.mapDocked ? kMapDockedWidth : in.mapOwn.w) : 0;
    const int roomW = area.w - mapRoom;
    LayoutSize vs = nominal;
    int listHeight = kListHeight;
    if (frame.Height(vs, listHeight) > area.h)
        listHeight = std::max(kListMinHeight, listHeight - (frame.Height(vs, listHeight) - area.h));
    if (frame.Height(vs, listHeight) > area.h || frame.Width(vs) > roomW) {
        const int fixedW = frame.Width(vs) - vs.w;
        const int fixedH = frame.Height(vs, listHeight) - vs.h;
        vs = FitAspect(nominal, std::max(kMinViewWidth, roomW - fixedW), area.h - fixedH);
        // What the smaller view leaves of the height goes back to the list.
        if (g.listShown)
            listHeight = std::clamp(listHeight + area.h - frame.Height(vs, listHeight),
                                    kListMinHeight, kListHeight);
    }
    g.viewReduced = !(vs == nominal);

    if (mode == 0)
        g.view = {0, kViewTopLarge, vs.w, vs.h};
    else if (g.listShown)
        g.view = {skin.view.x, skin.view.y, vs.w, vs.h};
    else
        g.view = {1, kViewTopLarge, vs.w, vs.h};

    // The window: its corner stays where it fits; it and the map beside it
    // lie inside the free area.
    g.body.w = frame.Width(vs);
    g.body.h = frame.Height(vs, listHeight);
    g.body.x = Clamp(in.windowX, area.x, area.Right() - g.body.w - mapRoom);
    g.body.y = Clamp(in.windowY, area.y, area.Bottom() - g.body.h);

    // Progress bar over the view's bottom edge, seek slider just below it.
    g.progress = {g.view.x, g.view.Bottom() - kProgressHeight, mode == 0 ? g.body.w - 2 : g.view.w,
                  kProgressHeight};
    g.slider = {g.view.x, g.view.Bottom(), g.view.w, kSliderHeight};
    const int belowView = skin.sliderBelowView ? g.slider.Bottom() : g.view.Bottom();

    // The list below the view (and the slider, and a docked G-sensor window).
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

    // Floating windows, screen coordinates: never over the picture or the
    // grid, always inside the free area.
    if (g.mapDocked)
        g.map = {g.body.Right(), g.body.y + g.view.y, kMapDockedWidth, g.view.h};
    else if (mode != 0 && in.mapPlaced && PlaceStillGood(in.mapOwn, g, area))
        g.map = in.mapOwn;
    else
        g.map = BesideWindow(g, area, in.mapOwn.w, in.mapOwn.h);
    if (g.gsensorDocked)
        g.gsensor = {g.body.x + g.view.x, g.body.y + g.slider.Bottom(), g.view.w, kGSensorHeight};
    else if (in.gsensorPlaced && PlaceStillGood(in.gsensorOwn, g, area))
        g.gsensor = in.gsensorOwn;
    else
        g.gsensor = BelowWindow(g, area, g.view.w, kGSensorHeight);
    // No room outside the window: the strip takes its docked place.
    if (in.gsensorPresent && !g.gsensorDocked && Overlap(g.gsensor, g.body)) {
        LayoutInput docked = in;
        docked.gsensorDocked = true;
        return ComputeLayout(docked, skin);
    }
    return g;
}

}  // namespace zr::app
