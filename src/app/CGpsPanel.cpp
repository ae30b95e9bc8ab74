/*
 * Draws the GPS panel from one stored state, the texts built by FormatGpsPanel plus a fix flag.
 * ShowRecord, ShowNoPosition and Blank all pass through Apply, which stores that state and
 * schedules a repaint. paintEvent then draws the satellite and compass pictures and the three
 * trimmed texts. The panel takes no mouse input of its own.
 */
#include "app/CGpsPanel.h"

#include <QPainter>

#include "app/SkinPictures.h"
#include "engine/UiMessages.h"

namespace zr::app {

namespace {

// CompassBitmap adds the texts' compass index to this number, so index 2 gives picture 250.
constexpr int kCompassFirst = 248;
constexpr int kSatelliteX = 0;
constexpr int kCompassX = 36;
constexpr int kPictureY = 1;
constexpr int kTextX = 72;
constexpr int kTextWidth = 112;
constexpr int kLineHeight = 16;
// PanelRect puts the right edge at the unit button's x plus kSpeedWidth: a button at x 500 gives a
// panel from 314 to 544.
constexpr int kPanelWidth = 230;
constexpr int kPanelHeight = 34;
constexpr int kSpeedWidth = 44;
const QColor kLatitudeColour(0xe6, 0xe9, 0xef);
const QColor kLongitudeColour(0xe6, 0xe9, 0xef);
const QColor kSpeedColour(0x3c, 0xcf, 0x6e);

// The texts carry blanks that covered a longer previous text on the
// original surface; here the panel is redrawn whole.
QString Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed();
}

}  // namespace

CGpsPanel::CGpsPanel(QWidget* parent, const SkinTable& skin)
    : QWidget(parent), m_font(QStringLiteral("Arial"), 8) {
    setObjectName(QStringLiteral("gpsPanel"));
    m_font.setWeight(QFont::Normal);
    // Clicks reach the window (it moves by its background) and the unit button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(PanelRect(skin));
    // Blanking before the first show means the panel draws empty texts and the dial without a
    // needle.
    Blank();
    hide();
}

QRect CGpsPanel::PanelRect(const SkinTable& skin) {
    // The speed sits above the unit button, the rest to its left.
    const int right = skin.speedUnitButtons.x + kSpeedWidth;
    return {right - kPanelWidth, 1, kPanelWidth, kPanelHeight};
}

void CGpsPanel::SetShown(bool shown) {
    m_shown = shown;
    setVisible(shown);
}

void CGpsPanel::ShowRecord(const msg::GpsNotice& record, bool mph) {
    // Any nonzero Valid counts as a fix, which also picks satellite picture 200 over 201.
    const bool fix = record.Valid != 0;
    Apply(
        FormatGpsPanel(fix, record.Latitude, record.Longitude, record.Speed, record.Direction, mph),
        fix);
}

void CGpsPanel::ShowNoPosition() {
    Apply(FormatGpsPanel(false, 0, 0, 0, 0, false), false);
}

void CGpsPanel::Blank() {
    GpsPanelTexts blank;
    // A compass of -1 makes CompassBitmap return 0, the dial without a needle.
    blank.compass = -1;
    Apply(blank, false);
}

void CGpsPanel::Apply(const GpsPanelTexts& texts, bool fix) {
    m_texts = texts;
    m_fix = fix;
    // Only schedules a repaint; paintEvent reads m_texts and m_fix when it runs.
    update();
}

int CGpsPanel::CompassBitmap() const {
    return m_texts.compass >= 0 ? kCompassFirst + m_texts.compass : 0;
}

QPixmap CGpsPanel::Picture(int bitmap) const {
    // Pictures are loaded on every paint at the widget's current device pixel ratio.
    const qreal dpr = devicePixelRatioF();
    // 0 is not a skin picture number, so the needle-less dial comes from its own file.
    if (bitmap == 0) return SkinPictures::LoadFile(QStringLiteral(":/skin/compass-none.svg"), dpr);
    return SkinPictures::Load(bitmap, dpr);
}

void CGpsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(kSatelliteX, kPictureY, Picture(SatelliteBitmap()));
    p.drawPixmap(kCompassX, kPictureY, Picture(CompassBitmap()));
    p.setFont(m_font);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    p.setPen(kLatitudeColour);
    p.drawText(QRect(kTextX, 1, kTextWidth, kLineHeight), left, Trimmed(m_texts.latitude));
    p.setPen(kLongitudeColour);
    p.drawText(QRect(kTextX, 1 + kLineHeight, kTextWidth, kLineHeight), left,
               Trimmed(m_texts.longitude));
    p.setPen(kSpeedColour);
    // The speed box is the panel's rightmost kSpeedWidth columns, x 186 to 230, which PanelRect
    // places above the unit button.
    p.drawText(QRect(kPanelWidth - kSpeedWidth, 1, kSpeedWidth, kLineHeight), Qt::AlignCenter,
               Trimmed(m_texts.speed));
}

}  // namespace zr::app
