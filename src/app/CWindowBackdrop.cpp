/*
 * Paints the main window's backdrop: a solid colour over the whole window, then the background and
 * the logo pixmaps. The pixmaps are loaded again only when the device pixel ratio changes.
 */
#include "app/CWindowBackdrop.h"

#include "app/SkinPictures.h"

namespace zr::app {

namespace {
constexpr int kBackgroundBitmap = 148;
constexpr int kLogoBitmap = 199;
// The window's colour beyond the picture (a window wider or taller than it).
const QColor kWindowColour(0x15, 0x17, 0x1c);
}  // namespace

void CWindowBackdrop::Load(qreal dpr) {
    // m_dpr starts at 0, so the first Paint always loads; a move to a screen with another ratio
    // loads both pictures again.
    if (dpr == m_dpr) return;
    m_dpr = dpr;
    m_background = SkinPictures::Load(kBackgroundBitmap, dpr);
    m_logo = SkinPictures::Load(kLogoBitmap, dpr);
}

QRect CWindowBackdrop::LogoRect() const {
    // Uses the logo's logical size, so the rectangle matches where Paint draws it at any ratio.
    return QRect(QPoint(kLogoX, kLogoY), SkinPictures::LogicalSize(m_logo));
}

void CWindowBackdrop::Paint(QPainter& painter, const QRect& window, qreal dpr) {
    Load(dpr);
    painter.fillRect(window, kWindowColour);
    if (!m_background.isNull()) painter.drawPixmap(0, 0, m_background);
    if (!m_logo.isNull()) painter.drawPixmap(kLogoX, kLogoY, m_logo);
}

}  // namespace zr::app
