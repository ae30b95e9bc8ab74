#pragma once
// The main window's layout: one item per region and one per button; every
// rectangle follows from the view mode, the screen, the floating windows'
// presence and docking, and the skin table (see LayoutGeometry). Relayout
// recomputes all of it and moves the widgets.
#include <QHash>
#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <memory>

#include "app/CObjLayoutBase.h"
#include "app/LayoutGeometry.h"

class QProgressBar;
class QScreen;

namespace zr::app {

class CBitmapSlider;
class CSkinButton;

class CObjLayout {
  public:
    explicit CObjLayout(const SkinTable& skin = kSkinTable);
    virtual ~CObjLayout();
    CObjLayout(const CObjLayout&) = delete;
    CObjLayout& operator=(const CObjLayout&) = delete;

    // Binds the window and the widgets of its regions before Init.
    void BindRegion(LayoutRegion region, QWidget* widget);
    void BindButton(int id, CSkinButton* button);

    // Binds the owner, prepares the progress bar (range 0..100, hidden),
    // places Min and Exit, applies the skin colours to the progress bar,
    // measures the screen, fixes the window height and runs Relayout(true).
    void Init(QWidget* owner);

    // Moves the window to the middle of the screen's free area (beside the
    // map when it is open) and lays it out there.
    void CentreOnScreen();
    // After the window moved: the docked windows move with it.
    void FollowWindow();

    // Places the two small status controls near the bottom edge.
    virtual void PlaceStatusControls();
    // Recomputes every rectangle and moves the widgets; the floating map and
    // G-sensor windows only with includeFloating.
    virtual void Relayout(bool includeFloating);

    // Inputs the window changes before a relayout.
    void SetViewMode(int mode) { m_input.viewMode = mode; }
    int ViewMode() const { return m_input.viewMode; }
    void SetScreenSize(LayoutSize screen) { m_input.screen = screen; }
    void SetPresent(LayoutRegion region, bool present);
    bool Present(LayoutRegion region) const;
    // Whether the map or G-sensor window is managed (false for other
    // regions), and in `docked` whether it is docked.
    bool IsDocked(LayoutRegion region, bool* docked) const;
    void SetDocked(LayoutRegion region, bool docked);
    void SetGpsPanel(bool shown, bool mph);
    void SetRepeat(bool on) { m_input.repeatOn = on; }
    void SetPaused(bool paused) { m_input.paused = paused; }

    // The geometry of the last relayout, and the inputs of the next one.
    const LayoutGeometry& Geometry() const { return m_geometry; }
    const LayoutInput& Input() const { return m_input; }
    CObjLayoutBase* Item(LayoutRegion region) const;

    // Called after the first layout and whenever the grid's height changed
    // (the window rebuilds the grid's rows then).
    void SetGridHeightHandler(std::function<void()> handler) {
        m_onGridHeight = std::move(handler);
    }
    // Called when the view width changed (the video displays follow).
    void SetViewChangedHandler(std::function<void(const QRect&)> handler) {
        m_onViewChanged = std::move(handler);
    }

  private:
    void RelayoutNow(bool includeFloating);
    void MeasureScreen();
    void ApplyButtons();
    void ApplyFloating(CObjLayoutBase& item, bool docked, bool& lastDocked);
    void TakeFloatingPositions();

    const SkinTable& m_skin;
    QPointer<QWidget> m_owner;
    LayoutInput m_input;
    LayoutGeometry m_geometry;
    std::map<LayoutRegion, std::unique_ptr<CObjLayoutBase>> m_items;
    QHash<int, QPointer<CSkinButton>> m_buttons;
    std::function<void()> m_onGridHeight;
    std::function<void(const QRect&)> m_onViewChanged;
    int m_lastViewWidth = -1;
    int m_lastGridHeight = -1;
    bool m_lastMapDocked = false;
    bool m_lastGSensorDocked = false;
    bool m_relaying = false;  // the layout itself is moving the window
};

}  // namespace zr::app
