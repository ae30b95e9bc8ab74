#pragma once
// The engine's route to the user interface on Qt: posted messages wait in a
// queue of their own and a wake-up event per message asks the UI thread to
// deliver the oldest one, so delivery keeps posting order and the window can
// drain the queue at once while dropping stale play-next notices. Each
// message of the catalogue is delivered as its own signal with typed
// arguments; the window, the group commands and the toolbox connect to the
// ones they handle.
#include <QObject>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "engine/UiMessages.h"
#include "player/ClipEvents.h"
#include "player/Notifier.h"

namespace zr::app {

class CQtNotifier : public QObject, public Notifier {
    Q_OBJECT
  public:
    // Messages are delivered on the thread that owns this object.
    explicit CQtNotifier(QObject* parent = nullptr);
    // Frees the payloads of messages nobody took.
    ~CQtNotifier() override;

    // Any thread.
    bool Post(const UiMessage& message) override;
    // On the UI thread the message is delivered at once; from another thread
    // the sender waits until the UI thread has delivered it. Returns 0.
    intptr_t Send(const UiMessage& message) override;

    // UI thread: delivers every queued message in order, except those with
    // id `dropped`, which are discarded (their payloads freed). Returns the
    // number delivered.
    size_t DispatchPending(int dropped = 0);
    size_t Pending() const;

  signals:
    // Playback.
    void playbackIdle();            // msg::kPlayIdle: the end was reached
    void playingIndex(int index);   // msg::kPlayNext: playlist index now playing
    void framePosition(int frame);  // msg::kFramePos
    void trackLength(int frames);   // msg::kTrackLength: total frames, applied later
    void trackLengthApplied();      // msg::kTrackApply
    void gpsNotice(const zr::msg::GpsNotice& gps);                      // msg::kGpsInfo
    void gpsCleared();                                                  // msg::kGpsClear
    void gsensorInfo(const zr::msg::GSensorInfo& info);                 // msg::kGSensorInfo
    void gsensorSamples(const std::vector<zr::GSensorValue>& samples);  // msg::kGSensorData
    void userData(const std::vector<uint8_t>& bytes);                   // msg::kUserData
    void sourceReset();  // msg::kSourceReset: the card went away
    // The side windows.
    void gsensorViewClosed();        // msg::kGSensorClose
    void mapViewClosed();            // msg::kMapClose
    void dockToggled(int dialogId);  // msg::kDockToggle
    void mapRefreshNeeded();         // msg::kMapRefresh
    // Group jobs.
    void jobProgress(int value);                           // msg::kJobProgress
    void jobEnded();                                       // msg::kJobDone
    void jobFailed(int code);                              // msg::kError: negative code
    void jobNotice(int textId, zr::msg::NoticeIcon icon);  // msg::kJobMessage
    void repairDone();                                     // msg::kRepairDone
    // Toolbox jobs.
    void toolProgress(int percent);                                // msg::kToolProgress
    void toolEnded(const zr::msg::ToolResult& result);             // msg::kToolDone
    void speedTestEnded(const zr::msg::SpeedTestResult& result);   // msg::kSpeedTestDone
    void firmwareEnded(const zr::msg::ToolResult& result);         // msg::kFirmwareDone
    void passwordChanged(const zr::msg::ToolResult& result);       // msg::kPasswordDone
    void passwordScanEnded(const zr::msg::PasswordScan& scan);     // msg::kPasswordScanDone
    void timeZoneRead(const zr::msg::CardTimeZoneReport& report);  // msg::kTimeZoneRead
    // The window's card open.
    void cardOpened(const zr::msg::CardOpenReport& report);    // msg::kCardOpened
    void cardSearchEnded(const zr::msg::PasswordScan& found);  // msg::kCardSearchDone
    // The reload after a group job changed the source: its entries, -1
    // when the card's table could not be read.
    void sourceReloaded(int entries);  // msg::kSourceReloaded
    // The incident tools' search: the events found (none without a payload).
    void eventsFound(const std::vector<zr::ClipEvent>& events);  // msg::kEventsFound
    // The map's track of a clip (an empty one without a payload).
    void trackRead(const zr::msg::ClipTrackData& track);  // msg::kTrackRead
    // A recording the window chose was opened, or could not be (a report
    // of no request, serial 0, without a payload).
    void recordingOpened(const zr::msg::RecordingOpenReport& report);  // msg::kRecordingOpened
    // The source dialog.
    void sourceCheckEnded(const zr::msg::PasswordScan& scan);  // msg::kSourceCheckDone

  protected:
    bool event(QEvent* e) override;

  private:
    bool TakeFront(UiMessage& out);
    // Emits the message's signal; a message that lacks the payload its
    // signal carries is dropped (a tool's end goes out as a failure).
    void Deliver(const UiMessage& message);

    mutable std::mutex m_mutex;
    std::deque<UiMessage> m_queue;
};

}  // namespace zr::app
