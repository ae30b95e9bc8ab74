/*
 * Draws a horizontal slider from skin pictures: a channel stretched to the full width and a thumb
 * placed from the value, with plain fills when a picture is missing. ThumbPosition and XOfValue
 * map values to pixels, and ValueAt maps pixels back, all using the same span (width minus thumb)
 * and range. A mouse drag emits moving for each value change and released at its end, while a key
 * emits both at once. An optional marked range is painted between the channel and the thumb, and
 * the pictures reload when the device pixel ratio changes.
 */
#include "app/CBitmapSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/SkinPictures.h"

namespace zr::app {

namespace {
// Sizes used when no thumb or channel picture is loaded.
constexpr int kFallbackThumbWidth = 10;
constexpr QSize kFallbackSize(100, 11);
}  // namespace

CBitmapSlider::CBitmapSlider(int id, QWidget* parent) : QAbstractSlider(parent), m_id(id) {
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::NoFocus);  // Space belongs to the window (play/pause)
    setObjectName(QStringLiteral("slider%1").arg(id));
    // WA_Hover produces the hover enter and leave events that event() repaints on.
    setAttribute(Qt::WA_Hover);
}

void CBitmapSlider::SetPictures(int channelBitmap, int thumbBitmap) {
    if (channelBitmap == m_channelBitmap && thumbBitmap == m_thumbBitmap) return;
    m_channelBitmap = channelBitmap;
    m_thumbBitmap = thumbBitmap;
    Reload();
}

void CBitmapSlider::SetActivePictures(int channelLitBitmap, int thumbActiveBitmap) {
    if (channelLitBitmap == m_channelLitBitmap && thumbActiveBitmap == m_thumbActiveBitmap) return;
    m_channelLitBitmap = channelLitBitmap;
    m_thumbActiveBitmap = thumbActiveBitmap;
    Reload();
}

void CBitmapSlider::Reload() {
    m_dpr = devicePixelRatioF();
    // Bitmap id 0 means no picture, which gives a null pixmap and the fallback painting.
    auto load = [this](int bitmap) {
        return bitmap ? SkinPictures::Load(bitmap, m_dpr) : QPixmap();
    };
    m_channel = load(m_channelBitmap);
    m_thumb = load(m_thumbBitmap);
    m_channelLit = load(m_channelLitBitmap);
    m_thumbActive = load(m_thumbActiveBitmap);
    // sizeHint depends on the channel picture, so the layout is told to ask again.
    updateGeometry();
    update();
}

int CBitmapSlider::ThumbWidth() const {
    const int w =
        m_thumb.isNull() ? kFallbackThumbWidth : SkinPictures::LogicalSize(m_thumb).width();
    // Capped at the slider's width, so the span below is never negative.
    return std::min(w, width());
}

int CBitmapSlider::ThumbPosition() const {
    const int span = width() - ThumbWidth();
    const int range = maximum() - minimum();
    if (span <= 0 || range <= 0) return 0;
    // The 64-bit product avoids overflow; for example, value 50 in 0..100 with span 190 gives 95.
    return static_cast<int>(static_cast<int64_t>(value() - minimum()) * span / range);
}

int CBitmapSlider::XOfValue(int v) const {
    const int span = width() - ThumbWidth();
    const int range = maximum() - minimum();
    if (span <= 0 || range <= 0) return ThumbWidth() / 2;
    v = std::clamp(v, minimum(), maximum());
    // Returns the thumb's centre; for example, with range 0..100, width 200 and thumb 10, the span
    // is 190 and v 50 gives 95 + 5 = 100.
    return static_cast<int>(static_cast<int64_t>(v - minimum()) * span / range) + ThumbWidth() / 2;
}

void CBitmapSlider::SetMarkedRange(int from, int to, bool fromTick, bool toTick) {
    m_markFrom = from;
    m_markTo = to;
    m_markFromTick = fromTick;
    m_markToTick = toTick;
    update();
}

int CBitmapSlider::ValueAt(int x) const {
    const int span = width() - ThumbWidth();
    const int range = maximum() - minimum();
    if (span <= 0 || range <= 0) return minimum();
    const int offset = std::clamp(x - ThumbWidth() / 2, 0, span);
    // Rounded to the nearest step so a click lands where the user points.
    return minimum() + static_cast<int>((static_cast<int64_t>(offset) * range + span / 2) / span);
}

QSize CBitmapSlider::sizeHint() const {
    if (m_channel.isNull()) return kFallbackSize;
    return SkinPictures::LogicalSize(m_channel);
}

void CBitmapSlider::paintEvent(QPaintEvent*) {
    // The pictures reload for the new pixel ratio, for example after the window moved to another
    // screen, but only when a channel or thumb picture is set.
    if (!qFuzzyCompare(m_dpr, devicePixelRatioF()) && (m_channelBitmap || m_thumbBitmap)) Reload();
    QPainter painter(this);
    if (m_channel.isNull()) {
        const int mid = height() / 2;
        painter.fillRect(QRect(0, mid - 1, width(), 3), palette().color(QPalette::Mid));
    } else {
        painter.drawPixmap(rect(), m_channel);  // the channel stretches to the slider's width
    }
    // A range with from greater than to is not drawn, which hides the mark.
    if (m_markFrom <= m_markTo) {
        // The marked stretch: a translucent band, and the in and out ticks.
        const int x0 = XOfValue(m_markFrom), x1 = XOfValue(m_markTo);
        const QColor mark(255, 170, 0);
        // The band is at least one pixel wide, in the tick colour at alpha 90.
        painter.fillRect(QRect(x0, 0, std::max(1, x1 - x0), height()),
                         QColor(mark.red(), mark.green(), mark.blue(), 90));
        if (m_markFromTick) painter.fillRect(QRect(x0 - 1, 0, 2, height()), mark);
        if (m_markToTick) painter.fillRect(QRect(x1 - 1, 0, 2, height()), mark);
    }
    const int tw = ThumbWidth();
    // The drawn position is kept so sliderChange can compare against it.
    m_paintedThumb = ThumbPosition();
    const QRect thumbRect(m_paintedThumb, 0, tw, height());
    if (m_thumb.isNull())
        painter.fillRect(thumbRect,
                         palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                         QPalette::ButtonText));
    else
        painter.drawPixmap(thumbRect, m_thumb);
}

void CBitmapSlider::sliderChange(SliderChange change) {
    // A value change that would not move the thumb by a pixel skips the base handler and its
    // repaint.
    if (change == SliderValueChange && ThumbPosition() == m_paintedThumb) return;
    QAbstractSlider::sliderChange(change);
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_dragging = true;
    setSliderDown(true);
    // A press jumps straight to the clicked value rather than stepping a page.
    setValue(ValueAt(event->position().toPoint().x()));
    emit moving(value());
    event->accept();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        event->ignore();
        return;
    }
    const int v = ValueAt(event->position().toPoint().x());
    // Moves within one value step emit nothing.
    if (v != value()) {
        setValue(v);
        emit moving(v);
    }
    event->accept();
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a drag, or of another button, is passed on.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = false;
    setSliderDown(false);
    emit released(value());
    event->accept();
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    const int before = value();
    // If the base handling changes the value for a key, moving and released are emitted together,
    // as a finished drag would emit them.
    QAbstractSlider::keyPressEvent(event);
    if (value() != before) {
        emit moving(value());
        emit released(value());
    }
}

bool CBitmapSlider::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
    if (event->type() == QEvent::EnabledChange) {
        // A disabled slider gets no mouse release: end a running drag here
        // so the window does not stay in its seeking state.
        if (!isEnabled() && m_dragging) {
            m_dragging = false;
            setSliderDown(false);
            emit released(value());
        }
        update();
    }
    return QAbstractSlider::event(event);
}

}  // namespace zr::app
