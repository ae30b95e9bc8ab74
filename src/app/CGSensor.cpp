/*
 * Draws the three-axis G-sensor strip into an off-screen QImage and copies it to the screen on
 * paint. Data calls (SetCount, LoadSamples, SetHarshThreshold) update m_graph and the harsh-event
 * sets, then call Redraw. Redraw paints, in order, the tiled background, the cursor, the OR-merged
 * curves and the event marks. Position redraws only the value labels when the graph asks for them,
 * then runs the same Redraw. EnsureBuffer must run before any painting, because a new size or
 * pixel ratio makes a new buffer and forces a full clear. Closing is handed to the owner as a
 * message.
 */
#include "app/CGSensor.h"

#include <QMouseEvent>

#include <QCloseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "app/SkinPictures.h"
#include "container/GSensorEvents.h"
#include "engine/UiMessages.h"
#include "player/Notifier.h"

namespace zr::app {

using namespace gsgraph;

namespace {

// Skin picture number for the background tile, loaded again at the buffer's pixel ratio whenever
// the buffer is rebuilt.
constexpr int kTileBitmap = 223;
const QColor kXColour(255, 0, 0);
const QColor kYColour(0, 255, 0);
const QColor kZColour(128, 128, 255);
const QColor kCursorColour(255, 192, 192);
const QColor kMarkColour(255, 176, 0);
// Label columns: axis name, sign 16 px further, magnitude 22 px after that.
constexpr int kLabelX[3] = {20, 120, 220};
constexpr int kSignOffset = 16;
// The magnitude starts 22 px after the sign; for axis Y, whose column is at 120, the name sits at
// 120, the sign at 136 and the magnitude at 158.
constexpr int kMagnitudeOffset = 16 + 22;
constexpr int kMarkHeight = 4;

}  // namespace

CGSensor::CGSensor(Notifier* owner, QWidget* parent)
    : QWidget(parent),
      m_owner(owner),
      m_harshThreshold(kDefaultHarshThresholdG),
      m_font(QStringLiteral("Arial"), 8) {
    setObjectName(QStringLiteral("gsensor"));
    // Every paint covers its whole rectangle from the buffer, so Qt need not erase the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font.setWeight(QFont::Normal);
    m_background = palette().color(QPalette::Button);
    // The scale follows the current width; resizeEvent rebuilds it again once the real width is
    // known.
    m_graph.Rebuild(width());
}

void CGSensor::SetBackgroundColour(const QColor& colour) {
    m_background = colour.isValid() ? colour : palette().color(QPalette::Button);
    Redraw(true);
}

void CGSensor::SetCount(uint32_t byteCount) {
    // Only a change that m_graph reports clears the stored samples and marks, so they never
    // outlive a different recording length.
    if (m_graph.SetCount(byteCount)) {
        m_samples.clear();
        m_harshFrames.clear();
        m_markedFrames.clear();
        Rebuild();
    }
}

void CGSensor::LoadSamples(const std::vector<GSensorValue>& samples) {
    m_graph.LoadSamples(samples);
    // Keeps only as many samples as the graph took in, so the event search and the curves cover
    // the same samples; with 500 delivered and ReceivedCount 300, the first 300 stay, and min
    // guards against reading past the end.
    m_samples.assign(samples.begin(),
                     samples.begin() + std::min<size_t>(samples.size(), m_graph.ReceivedCount()));
    FindHarshEvents();
    Redraw(false);
}

void CGSensor::SetHarshThreshold(double thresholdG) {
    m_harshThreshold = thresholdG;
    FindHarshEvents();
    Redraw(false);
}

void CGSensor::FindHarshEvents() {
    m_harshFrames = HarshEventFrames(m_samples, m_harshThreshold);
    // The set copy gives DrawMarks a fast per-sample lookup, while the vector keeps its order for
    // HarshFrames().
    m_markedFrames = {m_harshFrames.begin(), m_harshFrames.end()};
}

void CGSensor::Rebuild() {
    m_graph.Rebuild(width());
    Redraw(true);
}

void CGSensor::Position(int cursorX, int frame) {
    const bool labels = m_graph.Position(cursorX, frame);
    // Labels go straight into the buffer, and only if it was not just rebuilt; a rebuilt buffer
    // makes Redraw clear everything and draw blank labels.
    if (labels && EnsureBuffer()) {
        QPainter p(&m_buffer);
        DrawLabels(p, m_graph.LabelSample());
    }
    Redraw(false);
}

void CGSensor::SetViewMode(int mode) {
    m_viewMode = mode;
}

bool CGSensor::EnsureBuffer() {
    const qreal dpr = devicePixelRatioF();
    // The buffer is at least kBufferWidth wide and 1 high, in logical pixels; with 400 x 120
    // logical pixels at ratio 1.5 it holds 600 x 180 device pixels.
    const int w = std::max(kBufferWidth, width());
    const int h = std::max(1, height());
    const QSize device(qRound(w * dpr), qRound(h * dpr));
    if (m_buffer.size() == device && m_buffer.devicePixelRatio() == dpr) return true;
    m_buffer = QImage(device, QImage::Format_RGB32);
    m_buffer.setDevicePixelRatio(dpr);
    m_tile = SkinPictures::Load(kTileBitmap, dpr);
    return false;  // new: everything must be drawn
}

void CGSensor::Redraw(bool fullClear) {
    // A fresh buffer has undefined contents, so it always gets the full clear.
    if (!EnsureBuffer()) fullClear = true;
    QPainter p(&m_buffer);
    if (fullClear) {
        p.fillRect(QRect(0, 0, m_buffer.width(), height()), m_background);
        // A default GraphSample gives blank labels until the next Position supplies a sample.
        DrawLabels(p, GraphSample{});
    }
    const int baseline = GraphBaseline(height(), m_viewMode);
    DrawBackground(p);
    // No cursor without data, or while the cursor is still over the axis columns left of kLeft.
    if (m_graph.Count() > 0 && m_graph.CursorX() > kLeft) {
        p.setPen(QPen(kCursorColour, 1));
        p.drawLine(m_graph.CursorX(), kCursorBottom, m_graph.CursorX(), kCursorTop);
    }
    DrawCurves(p, baseline);
    p.end();
    // Only schedules a paint; paintEvent copies the finished buffer.
    update();
}

void CGSensor::DrawBackground(QPainter& p) {
    const int bufferWidth = qRound(m_buffer.width() / m_buffer.devicePixelRatio());
    p.fillRect(QRect(0, kLabelHeight, bufferWidth, height() - kLabelHeight), m_background);
    if (m_tile.isNull()) return;
    // The tile's first 20 columns are the axis: drawn once, at the left;
    // the rest repeats to the right edge.
    const QSize tile = SkinPictures::LogicalSize(m_tile);
    const int w = tile.width();
    // A tile no wider than kLeft has nothing to repeat, and its loop step would not move forward.
    if (w <= kLeft) return;
    p.drawPixmap(0, kLabelHeight, m_tile);
    const qreal dpr = m_tile.devicePixelRatio();
    // The source rectangle is in the tile's device pixels, so it is scaled by its ratio while the
    // destination stays logical.
    const QRectF repeat(kLeft * dpr, 0, (w - kLeft) * dpr, tile.height() * dpr);
    // If kLeft is 20, a 60-wide tile repeats its 40-column tail at x = 60, 100, 140 and so on,
    // until the buffer's logical width is reached.
    for (int x = w; x < bufferWidth; x += w - kLeft)
        p.drawPixmap(QRectF(x, kLabelHeight, w - kLeft, tile.height()), m_tile, repeat);
}

void CGSensor::DrawCurves(QPainter& p, int baseline) {
    const std::vector<CurveStep> steps = m_graph.Steps(width());
    // Merge pens: where curves cross, their colours add up.
    p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    const QColor colours[3] = {kXColour, kYColour, kZColour};
    for (int axis = 0; axis < 3; ++axis) {
        p.setPen(QPen(colours[axis], 1));
        auto value = [axis](const GraphSample& s) {
            return axis == 0 ? s.x : axis == 1 ? s.y : s.z;
        };
        for (const CurveStep& s : steps) {
            // Larger values rise above the baseline; the cast cuts off fractions.
            const int y0 = static_cast<int>(baseline - value(m_graph.Sample(s.from)));
            const int y1 = static_cast<int>(baseline - value(m_graph.Sample(s.to)));
            p.drawLine(s.x0, y0, s.x1, y1);
        }
    }
    // Returns to normal blending, so the marks cover the curves instead of OR-ing into them.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    DrawMarks(p, steps);
}

void CGSensor::DrawMarks(QPainter& p, const std::vector<CurveStep>& steps) {
    if (m_markedFrames.empty() || m_graph.Count() == 0) return;
    p.setPen(Qt::NoPen);
    p.setBrush(kMarkColour);
    auto mark = [&](int sample, int x) {
        if (!m_markedFrames.count(m_graph.Sample(sample).frame)) return;
        // A small triangle standing on the bottom edge, below the curves.
        const int bottom = height();
        // A 5 px wide, kMarkHeight px high triangle with its apex at x.
        const QPoint tri[3] = {{x - 2, bottom}, {x + 3, bottom}, {x, bottom - kMarkHeight}};
        p.drawPolygon(tri, 3);
    };
    for (const CurveStep& s : steps) {
        // A step's start is marked only when it spans two different samples and lies right of the
        // axis; every step's end is marked.
        if (s.from != s.to && s.x0 > kLeft) mark(s.from, s.x0);
        mark(s.to, s.x1);
    }
    p.setBrush(Qt::NoBrush);
}

void CGSensor::DrawLabels(QPainter& p, const GraphSample& sample) {
    // Clears the whole label band first, so shorter new text leaves nothing of the old behind.
    p.fillRect(QRect(0, 0, qRound(m_buffer.width() / m_buffer.devicePixelRatio()), kLabelHeight),
               m_background);
    p.setFont(m_font);
    static const char* const kNames[3] = {"X :", "Y :", "Z :"};
    const QColor colours[3] = {kXColour, kYColour, kZColour};
    const double values[3] = {sample.x, sample.y, sample.z};
    for (int axis = 0; axis < 3; ++axis) {
        const GraphLabel label = FormatGraphLabel(values[axis]);
        const int x = kLabelX[axis];
        p.setPen(colours[axis]);
        auto at = [&](int dx, const std::string& text) {
            p.drawText(QRect(x + dx, 0, 80, kLabelHeight), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(text));
        };
        at(0, kNames[axis]);
        at(kSignOffset, label.sign);
        at(kMagnitudeOffset, label.magnitude);
    }
}

void CGSensor::paintEvent(QPaintEvent* event) {
    // The first paint may come before any data call has built the buffer.
    if (m_buffer.isNull()) Redraw(true);
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(
        r, m_buffer,
        QRectF(r.topLeft() * m_buffer.devicePixelRatio(), r.size() * m_buffer.devicePixelRatio()));
}

void CGSensor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width is a new scale; the next frame's cursor follows.
    m_graph.Rebuild(width());
    Redraw(true);
}

void CGSensor::closeEvent(QCloseEvent* event) {
    // The main window owns the view: it closes and destroys it on msg::kGSensorClose.
    event->ignore();
    // With no owner the close is still ignored, and the window stays open.
    if (m_owner) m_owner->Post(UiMessage{msg::kGSensorClose, this, 0, nullptr});
}

// Left empty, so a double click does not reach QWidget's default, which calls mousePressEvent and
// would seek a second time.
void CGSensor::mouseDoubleClickEvent(QMouseEvent*) {}

void CGSensor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int frame = m_graph.FrameAtX(width(), event->position().toPoint().x());
    // A negative frame means no sample is drawn at that x, and no seek is asked for.
    if (frame >= 0) emit seekRequested(frame);
}

}  // namespace zr::app
