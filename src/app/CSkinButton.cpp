/*
 * Draws one quarter of a four-image strip, picked by CurrentState from the enabled, down, checked
 * and hover state. SetPicture or SetPictureFile records the source, and Reload loads it at the
 * current device pixel ratio and sizes the button to one image. paintEvent reloads when the ratio
 * has changed since. Without a strip the button is 24 by 24 and draws a frame.
 */
#include "app/CSkinButton.h"

#include <QEvent>
#include <QPainter>

#include "app/SkinPictures.h"

namespace zr::app {

namespace {
constexpr int kStates = 4;
constexpr QSize kFallbackSize(24, 24);
}  // namespace

CSkinButton::CSkinButton(int id, QWidget* parent) : QAbstractButton(parent), m_id(id) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);  // Space belongs to the window (play/pause)
    setObjectName(QStringLiteral("button%1").arg(id));
}

bool CSkinButton::SetPicture(int bitmap) {
    // Skips reloading when the same artwork bitmap is already loaded; this never applies while a
    // file picture is shown, since m_file must be empty.
    if (bitmap == m_bitmap && m_file.isEmpty() && !m_strip.isNull()) return true;
    m_bitmap = bitmap;
    m_file.clear();
    Reload();
    return !m_strip.isNull();
}

bool CSkinButton::SetPictureFile(const QString& path) {
    m_file = path;
    // m_bitmap is reset to 0, so Picture() reads 0 while a file picture is shown.
    m_bitmap = 0;
    Reload();
    return !m_strip.isNull();
}

void CSkinButton::SetTip(const QString& text) {
    setToolTip(text);
    setAccessibleName(text);
}

void CSkinButton::Reload() {
    m_dpr = devicePixelRatioF();
    m_strip = m_file.isEmpty() ? SkinPictures::Load(m_bitmap, m_dpr)
                               : SkinPictures::LoadFile(m_file, m_dpr);
    // Resized directly as well as through updateGeometry, so a button outside a layout also takes
    // the size of one image.
    const QSize size = sizeHint();
    if (size != this->size()) resize(size);
    updateGeometry();
    update();
}

CSkinButton::State CSkinButton::CurrentState() const {
    if (!isEnabled()) return kDisabled;
    if (isDown() || isChecked()) return kPressed;
    if (underMouse()) return kHover;
    return kNormal;
}

// One image is a quarter of the strip's logical width: a strip of 96 by 24 logical pixels gives 24
// by 24.
QSize CSkinButton::sizeHint() const {
    if (m_strip.isNull()) return kFallbackSize;
    const QSize whole = SkinPictures::LogicalSize(m_strip);
    return QSize(whole.width() / kStates, whole.height());
}

void CSkinButton::paintEvent(QPaintEvent*) {
    // A screen change alters the ratio: render the artwork afresh.
    if (!qFuzzyCompare(m_dpr, devicePixelRatioF()) && (m_bitmap || !m_file.isEmpty())) Reload();
    QPainter painter(this);
    if (m_strip.isNull()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    const QPixmap part = SkinPictures::StripPart(m_strip, CurrentState(), kStates);
    painter.drawPixmap(QRect(QPoint(0, 0), SkinPictures::LogicalSize(part)), part);
}

bool CSkinButton::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTipChange:
            setAccessibleName(toolTip());
            break;
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        // Hover and enabled changes pick another image from the strip, so they need a repaint.
        case QEvent::EnabledChange:
            update();
            break;
        default:
            break;
    }
    return QAbstractButton::event(event);
}

}  // namespace zr::app
