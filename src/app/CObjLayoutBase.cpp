/*
 * Maps each region to its rectangle in a computed LayoutGeometry and moves the bound widget there,
 * skipping the move when the widget already sits there.
 */
#include "app/CObjLayoutBase.h"

namespace zr::app {

CObjLayoutBase::CObjLayoutBase(QWidget* owner, LayoutRegion region, const SkinTable& skin)
    : m_owner(owner), m_region(region), m_skin(skin) {}

LayoutRect CObjLayoutBase::ComputeRect(const LayoutGeometry& g) const {
    switch (m_region) {
        case LayoutRegion::Body:
            return g.body;
        case LayoutRegion::View:
            return g.view;
        case LayoutRegion::FileGrid:
            return g.grid;
        case LayoutRegion::FileList:
            return g.list;
        case LayoutRegion::GoogleMap:
            return g.map;
        case LayoutRegion::GSensor:
            return g.gsensor;
        case LayoutRegion::ProgressBar:
            return g.progress;
        case LayoutRegion::SliderBar:
            return g.slider;
        case LayoutRegion::Volume:
            return g.volume;
        case LayoutRegion::VolumeIcon:
            return g.volumeIcon;
        case LayoutRegion::StatusIcon:
            return g.statusIcon;
        case LayoutRegion::StatusText:
            return g.statusText;
    }
    // Reached only for a value outside the enum; it gives an empty rectangle.
    return {};
}

bool CObjLayoutBase::Apply(const LayoutGeometry& g) {
    // The rectangle is stored even without a child, so Rect() always reflects the latest geometry.
    m_rect = ComputeRect(g);
    if (!m_child) return false;
    const QRect target(m_rect.x, m_rect.y, m_rect.w, m_rect.h);
    // An unchanged geometry returns false without calling setGeometry.
    if (m_child->geometry() == target) return false;
    m_child->setGeometry(target);
    return true;
}

}  // namespace zr::app
