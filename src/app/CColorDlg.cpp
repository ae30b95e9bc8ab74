/*
 * Builds three labelled sliders for brightness, contrast and saturation, seeded from the caller's
 * stored values, and sends every change to the player facade, then refreshes the video. Reset sets
 * the sliders to zero with their signals blocked and then applies once. reject copies the slider
 * positions back into the stored values before closing. The stored struct is held by reference, so
 * it must outlive the dialog.
 */
#include "app/CColorDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "app/LoadText.h"
#include "player/ZR.h"

namespace zr::app {

CColorDlg::CColorDlg(ColourValues& stored, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_stored(stored) {
    setObjectName(QStringLiteral("colourAdjust"));
    setStyleSheet(QStringLiteral("QDialog, QLabel { background: black; color: white; }"));
    auto* grid = new QGridLayout(this);
    // Contrast stops at -80 while brightness and saturation go down to -100; all three end at 100.
    const int minimum[3] = {-100, -80, -100};
    const int value[3] = {stored.brightness, stored.contrast, stored.saturation};
    for (int i = 0; i < 3; ++i) {
        m_label[i] = new QLabel(this);
        m_slider[i] = new QSlider(Qt::Horizontal, this);
        m_slider[i]->setRange(minimum[i], 100);
        m_slider[i]->setPageStep(25);
        m_slider[i]->setValue(value[i]);
        m_label[i]->setBuddy(m_slider[i]);
        grid->addWidget(m_label[i], i, 0);
        grid->addWidget(m_slider[i], i, 1);
        // Apply reads all three positions through Positions, so any single change sends the full
        // set.
        connect(m_slider[i], &QSlider::valueChanged, this, [this] { Apply(); });
    }
    m_resetLabel = new QLabel(this);
    m_reset = new QPushButton(this);
    grid->addWidget(m_resetLabel, 3, 0);
    grid->addWidget(m_reset, 3, 1);
    connect(m_reset, &QPushButton::clicked, this, &CColorDlg::Reset);
    resize(190, 160);
    Retranslate();
    // Applying once here pushes the stored values to the video even if no slider is ever moved.
    Apply();
}

void CColorDlg::Retranslate() {
    setWindowTitle(LoadText(159));
    m_label[0]->setText(LoadText(180));
    m_label[1]->setText(LoadText(181));
    m_label[2]->setText(LoadText(182));
    m_resetLabel->setText(LoadText(160));
    m_reset->setText(LoadText(160));
}

ColourValues CColorDlg::Positions() const {
    return {m_slider[0]->value(), m_slider[1]->value(), m_slider[2]->value()};
}

void CColorDlg::Apply() {
    const ColourValues v = Positions();
    facade::SetColour(v.brightness, v.contrast, v.saturation);
    facade::RefreshVideo();
}

void CColorDlg::Reset() {
    for (QSlider* s : m_slider) {
        // With the signal blocked, each setValue skips Apply. Otherwise brightness 0 would be
        // applied while contrast still held, say, 40; the single Apply after the loop sends all
        // zeros together.
        const QSignalBlocker quiet(s);
        s->setValue(0);
    }
    Apply();
}

void CColorDlg::reject() {
    // Only this override writes back into m_stored.
    m_stored = Positions();
    QDialog::reject();
}

}  // namespace zr::app
