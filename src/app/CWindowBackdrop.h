#pragma once
// What the main window shows behind its controls: the window picture with
// its title band (bitmap 148, drawn 1:1 from the top-left corner) and the
// logo in the band (bitmap 199), rendered once per device pixel ratio.
#include <QPainter>
#include <QPixmap>
#include <QRect>

namespace zr::app {

class CWindowBackdrop {
  public:
    // Where the logo sits in the title band.
    static constexpr int kLogoX = 8;
    static constexpr int kLogoY = 4;

    void Paint(QPainter& painter, const QRect& window, qreal dpr);
    QRect LogoRect() const;

  private:
    void Load(qreal dpr);

    qreal m_dpr = 0;
    QPixmap m_background;
    QPixmap m_logo;
};

}  // namespace zr::app
