/*
 * Turns layout inputs into widget positions for the main window. The constructor creates one
 * CObjLayoutBase per region, with the map and G-sensor absent. BindRegion and BindButton attach
 * widgets, and Init attaches the owner and runs the first full relayout. Relayout gathers
 * presence, docking and screen measurements into m_input, lets ComputeLayout produce m_geometry,
 * then applies it to the view, window, buttons, progress bar, list, grid, sliders and floating
 * windows in a fixed order. FollowWindow shifts only the docked floating windows after the main
 * window moved, and m_relaying keeps it from reacting to moves the layout makes itself.
 */
#include "app/CObjLayout.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

#include "app/CBitmapSlider.h"
#include "app/CFileListCtrl.h"
#include "app/CRecordGrid.h"
#include "app/CSkinButton.h"
#include "platform/Trace.h"

namespace zr::app {

namespace {

// Lists all twelve LayoutRegion values, so the constructor gives every region an item and Item()
// finds one for each of them.
constexpr LayoutRegion kRegions[] = {
    LayoutRegion::Body,        LayoutRegion::View,       LayoutRegion::FileGrid,
    LayoutRegion::FileList,    LayoutRegion::GoogleMap,  LayoutRegion::GSensor,
    LayoutRegion::ProgressBar, LayoutRegion::SliderBar,  LayoutRegion::Volume,
    LayoutRegion::VolumeIcon,  LayoutRegion::StatusIcon, LayoutRegion::StatusText,
};

QRect ToQRect(const LayoutRect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

// Turns a skin table colour into a QColor via SkinColourToRgb, for the progress bar palette in
// Init.
QColor Skin(uint32_t bgr) {
    return QColor(QRgb(SkinColourToRgb(bgr)));
}

// Only these two regions can dock or float; IsDocked and SetDocked ignore every other region.
bool Floating(LayoutRegion region) {
    return region == LayoutRegion::GoogleMap || region == LayoutRegion::GSensor;
}

}  // namespace

CObjLayout::CObjLayout(const SkinTable& skin) : m_skin(skin) {
    // Items start without an owner, which Init sets later, and present and undocked by
    // CObjLayoutBase's defaults.
    for (LayoutRegion region : kRegions)
        m_items[region] = std::make_unique<CObjLayoutBase>(nullptr, region, m_skin);
    // Map and G-sensor windows are closed at start; grid and list exist.
    m_items[LayoutRegion::GoogleMap]->SetPresent(false);
    m_items[LayoutRegion::GSensor]->SetPresent(false);
    // Starting positions for the first undocked placement: the map at the skin's map origin with a
    // fixed 300 by 300 size, the G-sensor at its skin strip; TakeFloatingPositions later replaces
    // them with where the user put the window.
    m_input.mapOwn = {m_skin.map.x, m_skin.map.y, 300, 300};
    m_input.gsensorOwn = {m_skin.gsensorStrip.x, m_skin.gsensorStrip.y, m_skin.gsensorStrip.width,
                          m_skin.gsensorStrip.height};
}

CObjLayout::~CObjLayout() = default;

void CObjLayout::BindRegion(LayoutRegion region, QWidget* widget) {
    // at() throws for a region without an item; the child is held through a QPointer, so a
    // destroyed widget afterwards reads as no child.
    m_items.at(region)->SetChild(widget);
}

void CObjLayout::BindButton(int id, CSkinButton* button) {
    // Binding the same id again replaces the earlier button; ApplyButtons skips ids with no
    // button.
    m_buttons.insert(id, button);
}

CObjLayoutBase* CObjLayout::Item(LayoutRegion region) const {
    auto it = m_items.find(region);
    return it == m_items.end() ? nullptr : it->second.get();
}

void CObjLayout::SetPresent(LayoutRegion region, bool present) {
    m_items.at(region)->SetPresent(present);
}

bool CObjLayout::Present(LayoutRegion region) const {
    return m_items.at(region)->Present();
}

// For non-floating regions returns false and leaves *docked untouched; docked may be null to only
// ask whether the region is managed.
bool CObjLayout::IsDocked(LayoutRegion region, bool* docked) const {
    if (!Floating(region)) return false;
    if (docked) *docked = m_items.at(region)->Docked();
    return true;
}

void CObjLayout::SetDocked(LayoutRegion region, bool docked) {
    // Only stores the flag on the item; the widgets change at the next Relayout.
    if (Floating(region)) m_items.at(region)->SetDocked(docked);
}

// Only stored; ComputeLayout reads both at the next Relayout.
void CObjLayout::SetGpsPanel(bool shown, bool mph) {
    m_input.gpsPanel = shown;
    m_input.speedMph = mph;
}

void CObjLayout::Init(QWidget* owner) {
    m_owner = owner;
    for (auto& [region, item] : m_items) item->SetOwner(owner);
    // Only a QProgressBar bound to the ProgressBar region gets the range and palette; any other
    // widget there is left as it is.
    if (auto* bar = qobject_cast<QProgressBar*>(Item(LayoutRegion::ProgressBar)->Child())) {
        bar->setRange(0, 100);
        bar->hide();
        QPalette p = bar->palette();
        p.setColor(QPalette::Highlight, Skin(m_skin.progressBar));
        p.setColor(QPalette::Base, Skin(m_skin.progressBack));
        p.setColor(QPalette::Window, Skin(m_skin.progressBack));
        p.setColor(QPalette::Text, Skin(m_skin.progressText));
        p.setColor(QPalette::HighlightedText, Skin(m_skin.progressTextOnBar));
        bar->setPalette(p);
    }
    // value() gives a null pointer for an unbound id, so a missing Min or Exit button is skipped.
    if (auto b = m_buttons.value(button::kMin)) b->move(m_skin.minButton.x, m_skin.minButton.y);
    if (auto b = m_buttons.value(button::kExit)) b->move(m_skin.exitButton.x, m_skin.exitButton.y);
    if (owner) {
        // The product's name; the recorder vendor's old caption is gone.
        owner->setWindowTitle(QStringLiteral("ZURIZO Player"));
        MeasureScreen();
        owner->move(m_skin.window.x, m_skin.window.y);
    }
    // The tracked view width starts at -1, so this first pass counts as a view change and calls
    // the view-changed handler.
    Relayout(true);
}

void CObjLayout::MeasureScreen() {
    // Prefers the owner's current screen and falls back to the primary one; with no screen at all
    // the previous measurements stay in m_input.
    const QScreen* screen =
        m_owner && m_owner->screen() ? m_owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize s = screen->geometry().size();
    const QRect free = screen->availableGeometry();
    m_input.screen = {s.width(), s.height()};
    m_input.available = {free.x(), free.y(), free.width(), free.height()};
}

void CObjLayout::CentreOnScreen() {
    if (!m_owner) return;
    // Uses the body and map sizes of the last layout. Example: free area 0,0,1920x1040, body
    // 1000x700, a present map 400 wide gives x = (1920-1000-400)/2 = 260 and y = (1040-700)/2 =
    // 170.
    const LayoutRect area = AvailableArea(m_input);
    // The window and the map beside it share the middle of the free area.
    const int besides = m_input.mapPresent ? m_geometry.map.w : 0;
    m_owner->move(area.x + (area.w - m_geometry.body.w - besides) / 2,
                  area.y + (area.h - m_geometry.body.h) / 2);
    Relayout(true);
}

void CObjLayout::FollowWindow() {
    // Ignored during Relayout, which moves the owner itself; otherwise that move would be applied
    // again as a drag.
    if (!m_owner || m_relaying) return;
    // Docked windows move with the window; floating ones stay where they are.
    const int dx = m_owner->x() - m_geometry.body.x;
    const int dy = m_owner->y() - m_geometry.body.y;
    if (dx == 0 && dy == 0) return;
    m_input.windowX = m_owner->x();
    m_input.windowY = m_owner->y();
    m_geometry.body.x += dx;
    m_geometry.body.y += dy;
    // Shifts the stored geometry without recomputing the layout; a docked but absent window still
    // has its rectangle shifted for the next pass, it just is not moved.
    auto follow = [&](LayoutRegion region, bool docked, LayoutRect& rect) {
        if (!docked) return;
        rect.x += dx;
        rect.y += dy;
        if (Item(region)->Present()) Item(region)->Apply(m_geometry);
    };
    follow(LayoutRegion::GoogleMap, m_geometry.mapDocked, m_geometry.map);
    follow(LayoutRegion::GSensor, m_geometry.gsensorDocked, m_geometry.gsensor);
}

void CObjLayout::PlaceStatusControls() {
    Item(LayoutRegion::StatusIcon)->Apply(m_geometry);
    Item(LayoutRegion::StatusText)->Apply(m_geometry);
}

void CObjLayout::TakeFloatingPositions() {
    // An undocked window keeps where the user put it.
    auto own = [](const CObjLayoutBase& item, bool laidOutDocked, LayoutRect& rect) {
        const QWidget* w = item.Child();
        if (!w || !item.Present() || laidOutDocked) return;
        const QRect g = w->geometry();
        rect = {g.x(), g.y(), g.width(), g.height()};
    };
    own(*Item(LayoutRegion::GoogleMap), m_lastMapDocked, m_input.mapOwn);
    own(*Item(LayoutRegion::GSensor), m_lastGSensorDocked, m_input.gsensorOwn);
}

// The flag brackets the whole pass so FollowWindow ignores calls made while this pass moves the
// window.
void CObjLayout::Relayout(bool includeFloating) {
    m_relaying = true;
    RelayoutNow(includeFloating);
    m_relaying = false;
}

void CObjLayout::RelayoutNow(bool includeFloating) {
    if (m_owner) {
        MeasureScreen();
        m_input.windowX = m_owner->x();
        m_input.windowY = m_owner->y();
    }
    m_input.gridPresent = Present(LayoutRegion::FileGrid);
    m_input.listPresent = Present(LayoutRegion::FileList);
    m_input.mapPresent = Present(LayoutRegion::GoogleMap);
    m_input.mapDocked = Item(LayoutRegion::GoogleMap)->Docked();
    m_input.gsensorPresent = Present(LayoutRegion::GSensor);
    m_input.gsensorDocked = Item(LayoutRegion::GSensor)->Docked();
    // Read before ComputeLayout, so a user-moved undocked window keeps its place in the new
    // geometry.
    if (includeFloating) TakeFloatingPositions();
    m_geometry = ComputeLayout(m_input, m_skin);
    const LayoutGeometry& g = m_geometry;

    // 1-2. View and window; a new view width freezes painting until the end.
    const bool viewChanged = g.view.w != m_lastViewWidth;
    // Painting is only frozen if it was enabled, so step 10 never turns on updates that a caller
    // had already disabled.
    const bool locked = viewChanged && m_owner && m_owner->updatesEnabled();
    if (locked) m_owner->setUpdatesEnabled(false);
    Item(LayoutRegion::View)->Apply(g);
    if (viewChanged && m_onViewChanged) m_onViewChanged(ToQRect(g.view));
    m_lastViewWidth = g.view.w;
    CObjLayoutBase& body = *Item(LayoutRegion::Body);
    body.Apply(g);
    if (m_owner) {
        // The window size always comes from the computed body, and the fixed size stops the user
        // from resizing it.
        m_owner->setFixedSize(g.body.w, g.body.h);
        m_owner->move(g.body.x, g.body.y);
    }

    // 3. Buttons.
    ApplyButtons();
    ZR_TRACE("ZURIZODlgUI Width=%d Height=%d right=%d left=%d top=%d bottom=%d", g.body.w, g.body.h,
             g.body.w, 0, g.body.h - 2 * measure::kButtonPitchY, g.body.h);

    // 4. Progress bar.
    Item(LayoutRegion::ProgressBar)->Apply(g);

    // 5. Grid and list visibility.
    CObjLayoutBase& gridItem = *Item(LayoutRegion::FileGrid);
    CObjLayoutBase& listItem = *Item(LayoutRegion::FileList);
    // Visibility is set even for a hidden region; rectangles are applied only to shown ones in
    // steps 7 and 8.
    if (QWidget* w = gridItem.Child()) w->setVisible(g.gridShown);
    if (QWidget* w = listItem.Child()) w->setVisible(g.listShown);

    // 6. Floating windows.
    if (includeFloating) {
        ApplyFloating(*Item(LayoutRegion::GoogleMap), g.mapDocked, m_lastMapDocked);
        // From now on an undocked map window stays where it is (or is moved to).
        if (m_input.mapPresent && !g.mapDocked && m_input.viewMode != 0) {
            m_input.mapPlaced = true;
            m_input.mapOwn = g.map;
        }
        ApplyFloating(*Item(LayoutRegion::GSensor), g.gsensorDocked, m_lastGSensorDocked);
        if (m_input.gsensorPresent && !g.gsensorDocked) {
            m_input.gsensorPlaced = true;
            m_input.gsensorOwn = g.gsensor;
        }
    }

    // 7. List.
    if (g.listShown) {
        listItem.Apply(g);
        if (auto* list = qobject_cast<CFileListCtrl*>(listItem.Child()))
            list->SetColumnWidths(g.listColumns);
    }

    // 8. Grid: its rows follow its height.
    if (g.gridShown) {
        gridItem.Apply(g);
        auto* grid = qobject_cast<CRecordGrid*>(gridItem.Child());
        if (grid) grid->SetLayoutWidth(g.grid.w);
        // Only a changed height rebuilds the grid's dates and calls the handler; while the grid is
        // hidden the last height stays, so reshowing it at another height fires again.
        if (g.grid.h != m_lastGridHeight) {
            m_lastGridHeight = g.grid.h;
            if (grid) grid->SetGridDate();
            if (m_onGridHeight) m_onGridHeight();
        }
    }

    // 9. Sliders.
    CObjLayoutBase& slider = *Item(LayoutRegion::SliderBar);
    // The seek slider's pictures come from the geometry, while the volume slider always gets the
    // same fixed pictures.
    if (auto* s = qobject_cast<CBitmapSlider*>(slider.Child()))
        s->SetPictures(g.sliderChannel, g.sliderThumb);
    slider.Apply(g);
    CObjLayoutBase& volume = *Item(LayoutRegion::Volume);
    if (auto* s = qobject_cast<CBitmapSlider*>(volume.Child())) {
        s->SetPictures(bitmap::kVolumeChannel, bitmap::kVolumeThumb);
        s->SetActivePictures(bitmap::kVolumeChannelLit, bitmap::kColourThumb);
    }
    volume.Apply(g);
    Item(LayoutRegion::VolumeIcon)->Apply(g);
    PlaceStatusControls();

    // 10. Paint again; floating windows come to the front.
    if (locked) m_owner->setUpdatesEnabled(true);
    for (LayoutRegion region : {LayoutRegion::GoogleMap, LayoutRegion::GSensor}) {
        CObjLayoutBase& item = *Item(region);
        if (item.Present() && item.Child()) {
            item.Child()->show();
            item.Child()->update();
        }
    }
}

void CObjLayout::ApplyButtons() {
    // Places in the geometry without a bound button are skipped; bound buttons not listed in the
    // geometry are left as they are.
    for (const ButtonPlace& place : m_geometry.buttons) {
        CSkinButton* b = m_buttons.value(place.id);
        if (!b) continue;
        b->SetPicture(place.bitmap);
        b->move(place.rect.x, place.rect.y);
        b->setVisible(place.visible);
    }
}

void CObjLayout::ApplyFloating(CObjLayoutBase& item, bool docked, bool& lastDocked) {
    QWidget* w = item.Child();
    if (!item.Present() || !w) return;
    // Flags are changed only when docking changes, since each setWindowFlags call hides the
    // window; lastDocked refers to the member, so the change is remembered.
    if (docked != lastDocked) {
        // Docked: no caption and no frame, moved with the main window.
        // Changing the flags hides a window; it is shown again at the end.
        const Qt::WindowFlags base = Qt::Window;
        w->setWindowFlags(docked ? base | Qt::FramelessWindowHint | Qt::Tool : base);
        lastDocked = docked;
    }
    item.Apply(m_geometry);
}

}  // namespace zr::app
