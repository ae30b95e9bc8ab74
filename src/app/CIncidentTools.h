#pragma once
// The main window's tools for an incident: the events list and the steps
// to the previous and next event, in and out marks on the seek slider that
// may span the recordings of a clip, and the MP4 export of the marked
// stretch. The window gives it what it needs through Host and adds its
// actions to its menu; keys: I and O mark, N and P step through the events.
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/CEventsDlg.h"
#include "app/CExportDlg.h"
#include "player/ClipEvents.h"

class QAction;
class QMenu;

namespace zr::app {

class CBitmapSlider;

class CIncidentTools : public QObject {
    Q_OBJECT
  public:
    struct Host {
        QWidget* window = nullptr;
        std::function<const ClipList&()> clips;
        std::function<int()> currentRecording;  // 0-based catalogue index, -1 for none
        std::function<int()> currentFrame;      // within the current recording
        std::function<void(int recording, int frame)> seek;
        std::function<double()> harshThreshold;
        // The events of the clips, found at once (tests); without it the
        // search runs on the job runner and its end comes to OnEventsFound.
        std::function<std::vector<ClipEvent>(const ClipList&, double thresholdG)> findEvents;
        CBitmapSlider* slider = nullptr;
        // The GPX export of the checked clips (the group commands' job).
        std::function<void()> exportGpx;
    };
    // A position on a clip's time line: recording and frame.
    struct Mark {
        int recording = -1;
        int frame = 0;
        bool Set() const { return recording >= 0; }
    };

    explicit CIncidentTools(Host host, QObject* parent = nullptr);

    // Adds Events, Previous event, Next event, Mark in, Mark out and
    // Export MP4 and Export GPX to the menu.
    void AddToMenu(QMenu* menu);
    // I, O, N and P; true when the key was one of them.
    bool HandleKey(int key);
    // The source changed: marks and the events found are forgotten.
    void SourceChanged();
    // The current recording changed: the slider shows the marks of its part.
    void RecordingChanged();

    void MarkIn();
    void MarkOut();
    void NextEvent();
    void PreviousEvent();
    void ShowEvents();
    void ShowExport();

    Mark In() const { return m_in; }
    Mark Out() const { return m_out; }
    // Starts the search for the events unless they are known or sought.
    void FindEvents();
    // The search's end (the window routes msg::kEventsFound here).
    void OnEventsFound(const std::vector<ClipEvent>& events);
    bool EventsKnown() const { return m_eventsFound; }
    bool Searching() const { return m_searching; }
    // The events found; empty until they are known.
    const std::vector<ClipEvent>& Events() const { return m_events; }
    CEventsDlg* EventsDialog() const { return m_eventsDlg; }
    CExportDlg* ExportDialog() const { return m_exportDlg; }
    // For tests: the export dialog's runner (the facade's by default).
    void SetExportRunner(std::function<void(CExportDlg&)> prepare) {
        m_prepareExport = std::move(prepare);
    }

  private:
    // What waits for the events.
    enum class AfterSearch { Nothing, Next, Previous, Show };
    void WhenEventsKnown(AfterSearch then);
    void Run(AfterSearch then);
    void ShowEventList();
    int ClipOf(int recording) const;
    void JumpTo(int index);
    void ShowMarks();

    Host m_host;
    Mark m_in;
    Mark m_out;
    bool m_eventsFound = false;
    bool m_searching = false;
    bool m_searchStale = false;  // the source changed during the search
    AfterSearch m_afterSearch = AfterSearch::Nothing;
    std::vector<ClipEvent> m_events;
    QPointer<CEventsDlg> m_eventsDlg;
    QPointer<CExportDlg> m_exportDlg;
    std::function<void(CExportDlg&)> m_prepareExport;
};

}  // namespace zr::app
