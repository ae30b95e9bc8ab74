#include "app/CIncidentTools.h"

#include <QAction>
#include <QMenu>
#include <utility>

#include "app/CBitmapSlider.h"
#include "app/CEventsDlg.h"
#include "app/CExportDlg.h"
#include "app/CMessageBox.h"
#include "app/LoadText.h"
#include "app/TextIds.h"
#include "player/ExportRange.h"
#include "player/ZR.h"

namespace zr::app {
namespace {

// Stepping back from an event just jumped to goes to the one before it.
constexpr int kPreviousGraceFrames = 30;

bool Before(const CIncidentTools::Mark& a, const CIncidentTools::Mark& b) {
    return a.recording < b.recording || (a.recording == b.recording && a.frame < b.frame);
}

}  // namespace

CIncidentTools::CIncidentTools(Host host, QObject* parent)
    : QObject(parent), m_host(std::move(host)) {}

void CIncidentTools::AddToMenu(QMenu* menu) {
    menu->addSeparator();
    const struct {
        int text;
        void (CIncidentTools::*run)();
        const char* key;
    } items[] = {
        {780, &CIncidentTools::ShowEvents, nullptr}, {785, &CIncidentTools::PreviousEvent, "P"},
        {786, &CIncidentTools::NextEvent, "N"},      {787, &CIncidentTools::MarkIn, "I"},
        {788, &CIncidentTools::MarkOut, "O"},        {789, &CIncidentTools::ShowExport, nullptr},
    };
    for (const auto& item : items) {
        QAction* a = menu->addAction(LoadText(item.text));
        // The key is shown beside the item; the window's key handling runs it.
        if (item.key) a->setShortcut(QKeySequence(QString::fromLatin1(item.key)));
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setObjectName(QStringLiteral("incident%1").arg(item.text));
        connect(a, &QAction::triggered, this, item.run);
    }
    if (m_host.exportGpx) {
        QAction* gpx = menu->addAction(LoadText(809));
        gpx->setObjectName(QStringLiteral("incident809"));
        connect(gpx, &QAction::triggered, this, [this] { m_host.exportGpx(); });
    }
}

bool CIncidentTools::HandleKey(int key) {
    switch (key) {
        case Qt::Key_I:
            MarkIn();
            return true;
        case Qt::Key_O:
            MarkOut();
            return true;
        case Qt::Key_N:
            NextEvent();
            return true;
        case Qt::Key_P:
            PreviousEvent();
            return true;
        default:
            return false;
    }
}

void CIncidentTools::SourceChanged() {
    m_in = m_out = Mark{};
    m_eventsFound = false;
    m_events.clear();
    // A search under way answers for the old source.
    m_searchStale = m_searching;
    if (m_eventsDlg) m_eventsDlg->SetEvents({});
    ShowMarks();
}

void CIncidentTools::RecordingChanged() {
    ShowMarks();
}

int CIncidentTools::ClipOf(int recording) const {
    const ClipList& clips = m_host.clips();
    if (recording < 0 || recording >= static_cast<int>(clips.records.size())) return -1;
    return clips.records[static_cast<size_t>(recording)].clip;
}

void CIncidentTools::MarkIn() {
    const int rec = m_host.currentRecording();
    if (ClipOf(rec) < 0) return;
    m_in = {rec, m_host.currentFrame()};
    // A mark in another clip, or after the new in mark, no longer bounds it.
    if (m_out.Set() && (ClipOf(m_out.recording) != ClipOf(rec) || !Before(m_in, m_out))) m_out = {};
    ShowMarks();
}

void CIncidentTools::MarkOut() {
    const int rec = m_host.currentRecording();
    if (ClipOf(rec) < 0) return;
    m_out = {rec, m_host.currentFrame()};
    if (m_in.Set() && (ClipOf(m_in.recording) != ClipOf(rec) || !Before(m_in, m_out))) m_in = {};
    ShowMarks();
}

// The slider shows the part of the marked stretch that lies on the current
// recording: from its start when the in mark lies on an earlier recording,
// to its end when the out mark lies on a later one.
void CIncidentTools::ShowMarks() {
    CBitmapSlider* slider = m_host.slider;
    if (!slider) return;
    const int rec = m_host.currentRecording();
    const bool any = m_in.Set() || m_out.Set();
    if (!any || ClipOf(rec) < 0 ||
        ClipOf(m_in.Set() ? m_in.recording : m_out.recording) != ClipOf(rec)) {
        slider->SetMarkedRange(0, -1, false, false);
        return;
    }
    const Mark in = m_in.Set() ? m_in : Mark{m_out.recording, m_out.frame};
    const Mark out = m_out.Set() ? m_out : Mark{m_in.recording, m_in.frame};
    if (rec < in.recording || rec > out.recording) {
        slider->SetMarkedRange(0, -1, false, false);
        return;
    }
    const int from = in.recording == rec ? in.frame : slider->minimum();
    const int to = out.recording == rec ? out.frame : slider->maximum();
    slider->SetMarkedRange(from, to, m_in.Set() && in.recording == rec,
                           m_out.Set() && out.recording == rec);
}

void CIncidentTools::FindEvents() {
    if (m_eventsFound || m_searching) return;
    const double threshold = m_host.harshThreshold ? m_host.harshThreshold() : 0.5;
    if (m_host.findEvents) {
        m_searching = true;
        OnEventsFound(m_host.findEvents(m_host.clips(), threshold));
        return;
    }
    // Each recording's G-sensor and GPS blocks are read on the job runner.
    // While another job holds it the search cannot start: the user is told
    // and may ask again when the job has ended.
    if (!facade::StartEventSearch(m_host.clips(), threshold)) {
        m_afterSearch = AfterSearch::Nothing;
        if (facade::CurrentController() && !m_host.clips().records.empty())
            CMessageBox::Warn(m_host.window, LoadText(text::kJobRunsCardBusy));
        return;
    }
    m_searching = true;
    m_searchStale = false;
}

void CIncidentTools::OnEventsFound(const std::vector<ClipEvent>& events) {
    if (!m_searching) return;
    m_searching = false;
    if (std::exchange(m_searchStale, false)) {
        // Found for a source that is gone: the new one is searched if asked.
        if (m_afterSearch != AfterSearch::Nothing) FindEvents();
        return;
    }
    m_events = events;
    m_eventsFound = true;
    Run(std::exchange(m_afterSearch, AfterSearch::Nothing));
}

void CIncidentTools::WhenEventsKnown(AfterSearch then) {
    if (m_eventsFound) {
        Run(then);
        return;
    }
    m_afterSearch = then;
    FindEvents();
}

void CIncidentTools::Run(AfterSearch then) {
    switch (then) {
        case AfterSearch::Next:
            JumpTo(ClipEvents::Next(m_events, m_host.currentRecording(), m_host.currentFrame()));
            break;
        case AfterSearch::Previous:
            JumpTo(ClipEvents::Previous(m_events, m_host.currentRecording(), m_host.currentFrame(),
                                        kPreviousGraceFrames));
            break;
        case AfterSearch::Show:
            ShowEventList();
            break;
        case AfterSearch::Nothing:
            break;
    }
}

void CIncidentTools::JumpTo(int index) {
    const auto& events = m_events;
    if (index < 0 || index >= static_cast<int>(events.size())) return;
    const ClipEvent& e = events[static_cast<size_t>(index)];
    m_host.seek(e.recording, e.frame);
    if (m_eventsDlg) m_eventsDlg->SelectEvent(index);
}

void CIncidentTools::NextEvent() {
    WhenEventsKnown(AfterSearch::Next);
}

void CIncidentTools::PreviousEvent() {
    WhenEventsKnown(AfterSearch::Previous);
}

void CIncidentTools::ShowEvents() {
    WhenEventsKnown(AfterSearch::Show);
}

void CIncidentTools::ShowEventList() {
    if (!m_eventsDlg) {
        m_eventsDlg = new CEventsDlg(m_host.window);
        m_eventsDlg->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_eventsDlg, &CEventsDlg::jumpTo, this, &CIncidentTools::JumpTo);
        connect(m_eventsDlg, &CEventsDlg::nextRequested, this, &CIncidentTools::NextEvent);
        connect(m_eventsDlg, &CEventsDlg::previousRequested, this, &CIncidentTools::PreviousEvent);
    }
    m_eventsDlg->SetEvents(m_events);
    m_eventsDlg->show();
    m_eventsDlg->raise();
}

void CIncidentTools::ShowExport() {
    const ClipList& clips = m_host.clips();
    const int rec = m_host.currentRecording();
    const int clip = ClipOf(rec);
    if (clip < 0 || (m_exportDlg && m_exportDlg->Running())) return;
    // The marked stretch when it lies in this clip, else the whole clip.
    double from = 0, to = -1;
    if (m_in.Set() && ClipOf(m_in.recording) == clip)
        from = ExportRange::ClipTime(clips, m_in.recording, m_in.frame);
    if (m_out.Set() && ClipOf(m_out.recording) == clip)
        to = ExportRange::ClipTime(clips, m_out.recording, m_out.frame);
    if (m_exportDlg) m_exportDlg->deleteLater();
    m_exportDlg = new CExportDlg(clips, clip, from, to, CExportDlg::FacadeRunner(), m_host.window);
    m_exportDlg->setAttribute(Qt::WA_DeleteOnClose);
    if (m_prepareExport) m_prepareExport(*m_exportDlg);
    m_exportDlg->show();
    m_exportDlg->raise();
}

}  // namespace zr::app
