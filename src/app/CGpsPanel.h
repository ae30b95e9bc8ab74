#pragma once
// The GPS information panel on the main window's title band: a satellite
// picture (fix or none), a compass picture for the heading, latitude and
// longitude, and the speed above the speed-unit button. It shows the GPS
// state that the video path reports with every displayed frame.
#include <QFont>
#include <QPixmap>
#include <QWidget>

#include "app/SkinTable.h"
#include "container/GpsPanelText.h"

namespace zr::msg {
struct GpsNotice;
}

namespace zr::app {

class CGpsPanel : public QWidget {
    Q_OBJECT
  public:
    explicit CGpsPanel(QWidget* parent, const SkinTable& skin = kSkinTable);

    // Shows or hides the texts and pictures (the unit button is the layout's).
    void SetShown(bool shown);
    bool Shown() const { return m_shown; }
    // One frame's GPS state in the chosen speed unit.
    void ShowRecord(const msg::GpsNotice& record, bool mph);
    // The frame cleared its position: no fix, no position.
    void ShowNoPosition();
    // The three texts become blank (after a failed open).
    void Blank();

    const GpsPanelTexts& Texts() const { return m_texts; }
    // 248..255 for N..NW, 0 for the dial without a needle (no fix).
    int CompassBitmap() const;
    // 200 with a fix, 201 without.
    int SatelliteBitmap() const { return m_fix ? 200 : 201; }
    // Where the panel sits in the window, left of the speed-unit button.
    static QRect PanelRect(const SkinTable& skin);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap Picture(int bitmap) const;
    void Apply(const GpsPanelTexts& texts, bool fix);

    bool m_shown = false;
    bool m_fix = false;
    GpsPanelTexts m_texts;
    QFont m_font;
};

}  // namespace zr::app
