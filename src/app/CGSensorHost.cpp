/*
 * Owns the G-sensor graph window for the main window while it is open, and keeps its layout region
 * in step with it. Open builds the view, binds and docks it in the layout, and then loads the
 * stored samples and the view mode. Close and Destroy undo this in reverse order. The engine
 * relays forward only while a view exists. m_view is a QPointer, so it turns null once the view is
 * deleted, and IsOpen follows that.
 */
#include "app/CGSensorHost.h"

#include "app/CObjLayout.h"
#include "app/LoadText.h"
#include "container/GSensorEvents.h"

namespace zr::app {

namespace {
constexpr int kSmallScreenText = 333;
constexpr int kGSensorCaption = 32792;
constexpr int kMarksText = 663;
constexpr int kMinScreenWidth = 1024;
constexpr int kMinScreenHeight = 768;
}  // namespace

CGSensorHost::CGSensorHost(QWidget& window, CObjLayout& layout, Notifier* notifier, Inform inform,
                           ScreenSize screenSize, const SkinTable& skin)
    : m_window(window),
      m_layout(layout),
      m_notifier(notifier),
      m_inform(std::move(inform)),
      m_screenSize(std::move(screenSize)),
      m_skin(skin),
      m_harshThreshold(kDefaultHarshThresholdG) {}

CGSensorHost::~CGSensorHost() {
    // Deletes the view only if it is still open; the QPointer is null otherwise.
    delete m_view;
}

void CGSensorHost::Toggle(const Stored& stored, int viewMode) {
    if (IsOpen()) {
        Close();
        return;
    }
    // An unknown screen gives QSize(), which is -1 x -1, so it always counts as too small and
    // warns.
    const QSize screen = m_screenSize ? m_screenSize() : QSize();
    // Too small a screen only warns: the graph opens all the same.
    if (screen.width() < kMinScreenWidth || screen.height() < kMinScreenHeight)
        if (m_inform) m_inform(kSmallScreenText);
    Open(stored, viewMode);
}

void CGSensorHost::Open(const Stored& stored, int viewMode) {
    if (IsOpen()) return;
    // A window of its own, without caption, that stays with the main window.
    m_view = new CGSensor(m_notifier, &m_window);
    m_view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    Retranslate();
    m_view->SetBackgroundColour(QColor(QRgb(SkinColourToRgb(m_skin.gsensorWindowColour))));
    m_view->SetHarshThreshold(m_harshThreshold);
    // The view is the connection's context, so the connection dies with it; m_seek is read at
    // click time, so a later SetSeek still applies.
    QObject::connect(m_view, &CGSensor::seekRequested, m_view, [this](int frame) {
        if (m_seek) m_seek(frame);
    });
    // It opens docked below the view, where the layout makes room for it: a
    // strip floating at its own place would lie over the window's list.
    // Undocked later, it keeps the graph's own place.
    const LayoutRect own = m_layout.Input().gsensorOwn;
    m_view->setGeometry(own.x, own.y, own.w, own.h);
    m_layout.BindRegion(LayoutRegion::GSensor, m_view);
    m_layout.SetPresent(LayoutRegion::GSensor, true);
    m_layout.SetDocked(LayoutRegion::GSensor, true);
    m_layout.Relayout(true);
    m_view->show();
    // SetCount runs before LoadSamples, because a changed count clears the view's samples.
    if (!stored.samples.empty()) {
        m_view->SetCount(stored.byteCount);
        m_view->LoadSamples(stored.samples);
    }
    m_view->SetViewMode(viewMode);
    // Runs after the view mode is set, because the redraw places the curves' baseline by that
    // mode.
    m_view->Rebuild();
}

void CGSensorHost::Close() {
    if (!IsOpen()) return;
    m_view->hide();
    m_layout.SetPresent(LayoutRegion::GSensor, false);
    // The region is unbound before the delete, so the layout never holds a deleted widget; the
    // relayout then gives its space back.
    m_layout.BindRegion(LayoutRegion::GSensor, nullptr);
    delete m_view;
    m_layout.Relayout(true);
}

void CGSensorHost::Destroy() {
    if (!IsOpen()) return;
    m_view->hide();
    m_layout.SetPresent(LayoutRegion::GSensor, false);
    m_layout.BindRegion(LayoutRegion::GSensor, nullptr);
    // No relayout here: the window is ending.
    delete m_view;
}

void CGSensorHost::ToggleDock(int viewMode) {
    if (viewMode == 0 || !IsOpen()) return;
    // Stays false if IsDocked leaves it untouched, so the toggle then docks.
    bool docked = false;
    m_layout.IsDocked(LayoutRegion::GSensor, &docked);
    m_layout.SetDocked(LayoutRegion::GSensor, !docked);
    m_layout.Relayout(true);
    // Changing a window's flags hides it.
    m_view->show();
}

void CGSensorHost::Retranslate() {
    if (!m_view) return;
    m_view->setWindowTitle(LoadText(kGSensorCaption));
    m_view->setAccessibleName(LoadText(kGSensorCaption));
    m_view->setToolTip(LoadText(kMarksText));
}

void CGSensorHost::SetHarshThreshold(double thresholdG) {
    m_harshThreshold = thresholdG;
    // Stored even while closed, for the next Open.
    if (m_view) m_view->SetHarshThreshold(thresholdG);
}

void CGSensorHost::OnInfo(uint32_t byteCount) {
    if (m_view) m_view->SetCount(byteCount);
}

void CGSensorHost::OnData(const std::vector<GSensorValue>& samples) {
    if (m_view) m_view->LoadSamples(samples);
}

void CGSensorHost::OnFramePos(int cursorX, int frame) {
    if (m_view) m_view->Position(cursorX, frame);
}

void CGSensorHost::OnTrackApply() {
    if (m_view) m_view->Rebuild();
}

void CGSensorHost::OnViewMode(int viewMode) {
    if (!m_view) return;
    m_view->SetViewMode(viewMode);
    m_view->Rebuild();
}

}  // namespace zr::app
