#include "app/CVideoDisplay.h"

#include <unistd.h>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "app/CX11SharedPixels.h"
#include "app/CX11ShmPresenter.h"
#include "platform/Trace.h"

namespace zr::app {
namespace {

// Milliseconds since this process started (10 ms steps), from /proc.
double MsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Field 22 (start time in clock ticks after boot) follows the command in parentheses.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return -1;
    return (uptime - std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

}  // namespace

CVideoDisplay::CVideoDisplay(int channel, QWidget* parent) : QWidget(parent), m_channel(channel) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setMinimumSize(16, 16);
    setAccessibleName(QStringLiteral("Video %1").arg(channel + 1));
    // A native window the pictures are put into directly from the memory
    // the renderer draws them in; the toolkit only tells when to paint.
    m_wantShared = qgetenv("ZURIZO_VIDEO_SHM") != "0" && CX11ShmPresenter::ServerShares();
    if (m_wantShared) {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_PaintOnScreen);
        m_sharedPixels = std::make_unique<CX11SharedPixels>();
        m_buffer.UsePixelMemory(m_sharedPixels.get());
        m_frame.Pixels = FramePixels(FramePixelAllocator<uint32_t>(m_sharedPixels.get()));
    }
    // The renderer's thread only asks for a repaint; the UI thread paints.
    m_buffer.SetReadyHandler(
        [this] { QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection); });
}

CVideoDisplay::~CVideoDisplay() {
    // After this no renderer thread can reach the widget any more.
    m_buffer.SetReadyHandler(nullptr);
}

QPaintEngine* CVideoDisplay::paintEngine() const {
    // Painting on screen: the toolkit draws nothing of its own here.
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

void CVideoDisplay::UpdateSizes() {
    const qreal ratio = devicePixelRatioF();
    m_buffer.SetDisplaySize(static_cast<int>(std::lround(width() * ratio)),
                            static_cast<int>(std::lround(height() * ratio)));
    if (QScreen* s = screen()) {
        const QSize size = s->geometry().size();
        m_buffer.SetScreenSize(static_cast<int>(std::lround(size.width() * ratio)),
                               static_cast<int>(std::lround(size.height() * ratio)));
    }
}

void CVideoDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateSizes();
}

bool CVideoDisplay::event(QEvent* event) {
    // Moved to another screen (its size or pixel ratio may differ).
    if (event->type() == QEvent::ScreenChangeInternal) UpdateSizes();
    // A window of its own (full screen) is painted by the toolkit: painting
    // on screen is for a display inside the main window.
    if (event->type() == QEvent::ParentChange && m_wantShared) {
        setAttribute(Qt::WA_PaintOnScreen, !isWindow());
        if (isWindow()) m_shared.reset();
    }
    return QWidget::event(event);
}

// The frame is taken over, not copied: the buffer gets this display's
// previous pixels for the renderer to overwrite.
void CVideoDisplay::TakeLatest() {
    if (m_buffer.PublishedSerial() == m_paintedSerial) return;
    // The server reads our pixels until it said it is done with them.
    if (m_shared) m_shared->Finish(m_frame.Pixels.data());
    if (!m_buffer.TryTake(m_frame)) return;
    const DisplayFrame& f = m_frame;
    if (f.Width <= 0 || f.Height <= 0 || f.Pixels.size() < size_t(f.Width) * f.Height) return;
    const bool first = m_picture.isNull();
    // BGRA in memory is ARGB32 in a little-endian word. Writable, so that
    // setting the pixel ratio does not copy it.
    m_picture = QImage(reinterpret_cast<uchar*>(m_frame.Pixels.data()), f.Width, f.Height,
                       f.Width * 4, QImage::Format_RGB32);
    // The picture is in device pixels: the painter maps it 1:1.
    m_picture.setDevicePixelRatio(devicePixelRatioF());
    m_paintedSerial = f.Serial;
    // Queued: the painter must not start other windows from inside a paint.
    if (first) QMetaObject::invokeMethod(this, &CVideoDisplay::firstPicture, Qt::QueuedConnection);
    static bool s_firstShown = false;
    if (!s_firstShown) {
        s_firstShown = true;
        ZR_TRACE("first picture painted %.0f ms after process start", MsSinceProcessStart());
    }
}

// Puts the latest picture into the native window through shared memory;
// false when the toolkit is to paint it.
bool CVideoDisplay::PresentShared() {
    if (!m_wantShared || !testAttribute(Qt::WA_PaintOnScreen)) return false;
    const WId window = winId();
    // A new native window (full screen and back) gets a presenter of its own.
    if (!m_shared || m_shared->Window() != window) {
        m_shared.reset();
        m_shared = CX11ShmPresenter::Create(static_cast<uint32_t>(window), *m_sharedPixels);
    }
    const qreal ratio = devicePixelRatioF();
    const int w = static_cast<int>(std::lround(width() * ratio));
    const int h = static_cast<int>(std::lround(height() * ratio));
    if (m_shared) {
        if (m_picture.isNull()) {
            m_shared->ShowBlack(w, h);
            return true;
        }
        if (m_shared->Show(reinterpret_cast<const uint32_t*>(m_picture.constBits()),
                           m_picture.width(), m_picture.height(), w, h))
            return true;
        m_shared.reset();
    }
    // Not possible on this server: the toolkit paints from now on.
    m_wantShared = false;
    setAttribute(Qt::WA_PaintOnScreen, false);
    update();
    return true;
}

void CVideoDisplay::paintEvent(QPaintEvent*) {
    TakeLatest();
    if (PresentShared()) return;
    QPainter p(this);
    // Every frame fills the display (black where the picture is not); only
    // a display grown since, or one without a picture yet, shows black.
    const QSizeF shown = m_picture.isNull() ? QSizeF() : m_picture.deviceIndependentSize();
    if (shown.width() < width() || shown.height() < height()) p.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) p.drawImage(QPointF(0, 0), m_picture);
}

void CVideoDisplay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked(this);
}

void CVideoDisplay::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuAt(this, event->globalPos());
}

}  // namespace zr::app
