#pragma once
// One region of the main window: the widget placed there (may be none), its
// rectangle, whether it exists and whether it is docked. The rectangle comes
// from the window's computed geometry.
#include <QPointer>
#include <QWidget>

#include "app/LayoutGeometry.h"

namespace zr::app {

enum class LayoutRegion {
    Body,       // the main window itself
    View,       // video area
    FileGrid,   // recording grid
    FileList,   // file list
    GoogleMap,  // map window (top level)
    GSensor,    // G-sensor window (top level)
    ProgressBar,
    SliderBar,   // seek slider
    Volume,      // volume slider
    VolumeIcon,  // loudspeaker picture before it
    StatusIcon,
    StatusText,
};

class CObjLayoutBase {
  public:
    CObjLayoutBase(QWidget* owner, LayoutRegion region, const SkinTable& skin);
    virtual ~CObjLayoutBase() = default;
    CObjLayoutBase(const CObjLayoutBase&) = delete;
    CObjLayoutBase& operator=(const CObjLayoutBase&) = delete;

    // The region's rectangle in the given geometry (window coordinates, or
    // screen coordinates for the body and the floating windows).
    virtual LayoutRect ComputeRect(const LayoutGeometry& g) const;
    // Remembers the rectangle and moves the widget there when it is not
    // there yet; returns whether the widget moved.
    bool Apply(const LayoutGeometry& g);

    LayoutRegion Region() const { return m_region; }
    QWidget* Owner() const { return m_owner; }
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* Child() const { return m_child; }
    void SetChild(QWidget* child) { m_child = child; }
    const LayoutRect& Rect() const { return m_rect; }
    bool Present() const { return m_present; }
    void SetPresent(bool present) { m_present = present; }
    bool Docked() const { return m_docked; }
    void SetDocked(bool docked) { m_docked = docked; }
    const SkinTable& Skin() const { return m_skin; }

  private:
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_child;
    LayoutRegion m_region;
    const SkinTable& m_skin;
    LayoutRect m_rect;
    bool m_present = true;
    bool m_docked = false;
};

}  // namespace zr::app
