/*
 * Queues UiMessages posted from any thread and turns each into a typed Qt signal on the object's
 * thread. Post appends under the mutex and posts one wake event, and event() takes the oldest
 * message, so wakes and messages need not pair up: DispatchPending can drain the queue early, and
 * the later wakes then find it empty. Send bypasses the queue, delivering directly on the owning
 * thread or blocking another thread until delivery. Deliver switches on the id, narrowing Value to
 * int or copying the payload, and falls back to failure or empty defaults where a payload is
 * missing.
 */
#include "app/CQtNotifier.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace zr::app {
namespace {

// One event type for every wake-up; the message itself stays in the queue.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Narrows Value to int for the signals that carry indices, frame counts, percentages or codes.
int ValueAsInt(const UiMessage& m) {
    return static_cast<int>(m.Value);
}

// A card operation's result; without its payload it failed.
msg::ToolResult ToolResultOf(const UiMessage& m) {
    if (const auto* result = m.PayloadAs<msg::ToolResult>()) return *result;
    // Code -1 marks the failure; the other fields keep their defaults.
    msg::ToolResult failed;
    failed.Code = -1;
    return failed;
}

// A card operation's end without its payload still ends the operation's
// wait, with the empty payload: no drive open, no zone read, no card found,
// no card opened.
template <class Payload>
Payload PayloadOrEmpty(const UiMessage& m) {
    if (const auto* payload = m.PayloadAs<Payload>()) return *payload;
    return Payload{};
}

}  // namespace

CQtNotifier::CQtNotifier(QObject* parent) : QObject(parent) {
    // The payload types of the signals, for queued connections and spies.
    qRegisterMetaType<msg::GpsNotice>();
    qRegisterMetaType<msg::GSensorInfo>();
    qRegisterMetaType<msg::NoticeIcon>();
    qRegisterMetaType<msg::ToolResult>();
    qRegisterMetaType<msg::SpeedTestResult>();
    qRegisterMetaType<msg::PasswordScan>();
    qRegisterMetaType<msg::CardOpenReport>();
    qRegisterMetaType<msg::CardTimeZoneReport>();
    qRegisterMetaType<msg::ClipTrackData>();
}

CQtNotifier::~CQtNotifier() {
    // Payloads go with their messages.
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

bool CQtNotifier::Post(const UiMessage& message) {
    {
        std::lock_guard lock(m_mutex);
        // Locks only around the push, so postEvent runs outside the mutex.
        m_queue.push_back(message);
    }
    // Qt takes ownership of the posted event; Post always reports success.
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    return true;
}

intptr_t CQtNotifier::Send(const UiMessage& message) {
    // On the owning thread the message is delivered directly, because a blocking queued call to
    // its own thread would deadlock.
    if (QThread::currentThread() == thread()) {
        Deliver(message);
        return 0;
    }
    // message is captured by reference; the blocking connection keeps the caller waiting, and the
    // message alive, until Deliver has returned.
    QMetaObject::invokeMethod(
        this, [this, &message] { Deliver(message); }, Qt::BlockingQueuedConnection);
    return 0;
}

// Copies and pops under the lock, so Deliver later runs without it and receivers can Post again.
bool CQtNotifier::TakeFront(UiMessage& out) {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

void CQtNotifier::Deliver(const UiMessage& m) {
    // Ids not listed are ignored. A missing payload makes the GPS, G-sensor, user-data and
    // job-notice cases emit nothing, while the tool, speed-test and payload-or-empty cases still
    // emit.
    switch (m.Id) {
        case msg::kPlayIdle:
            emit playbackIdle();
            break;
        case msg::kPlayNext:
            emit playingIndex(ValueAsInt(m));
            break;
        case msg::kFramePos:
            emit framePosition(ValueAsInt(m));
            break;
        case msg::kTrackLength:
            emit trackLength(ValueAsInt(m));
            break;
        case msg::kTrackApply:
            emit trackLengthApplied();
            break;
        case msg::kGpsInfo:
            if (const auto* gps = m.PayloadAs<msg::GpsNotice>()) emit gpsNotice(*gps);
            break;
        case msg::kGpsClear:
            emit gpsCleared();
            break;
        case msg::kGSensorInfo:
            if (const auto* info = m.PayloadAs<msg::GSensorInfo>()) emit gsensorInfo(*info);
            break;
        case msg::kGSensorData:
            if (const auto* data = m.PayloadAs<msg::GSensorSamples>())
                emit gsensorSamples(data->Samples);
            break;
        case msg::kUserData:
            if (const auto* record = m.PayloadAs<msg::UserDataRecord>())
                emit userData(record->Bytes);
            break;
        case msg::kSourceReset:
            emit sourceReset();
            break;
        case msg::kGSensorClose:
            emit gsensorViewClosed();
            break;
        case msg::kMapClose:
            emit mapViewClosed();
            break;
        case msg::kDockToggle:
            emit dockToggled(ValueAsInt(m));
            break;
        case msg::kMapRefresh:
            emit mapRefreshNeeded();
            break;
        case msg::kJobProgress:
            emit jobProgress(ValueAsInt(m));
            break;
        case msg::kJobDone:
            emit jobEnded();
            break;
        case msg::kError:
            emit jobFailed(ValueAsInt(m));
            break;
        case msg::kJobMessage:
            if (const auto* notice = m.PayloadAs<msg::JobNotice>())
                emit jobNotice(notice->TextId, notice->Icon);
            break;
        case msg::kRepairDone:
            emit repairDone();
            break;
        case msg::kToolProgress:
            emit toolProgress(ValueAsInt(m));
            break;
        case msg::kToolDone:
            emit toolEnded(ToolResultOf(m));
            break;
        case msg::kSpeedTestDone:
            if (const auto* result = m.PayloadAs<msg::SpeedTestResult>()) {
                emit speedTestEnded(*result);
            } else {
                // A missing speed-test payload goes out as Result -1, so the waiting side still
                // ends.
                msg::SpeedTestResult failed;
                failed.Result = -1;
                emit speedTestEnded(failed);
            }
            break;
        case msg::kFirmwareDone:
            emit firmwareEnded(ToolResultOf(m));
            break;
        case msg::kPasswordDone:
            emit passwordChanged(ToolResultOf(m));
            break;
        case msg::kPasswordScanDone:
            emit passwordScanEnded(PayloadOrEmpty<msg::PasswordScan>(m));
            break;
        case msg::kTimeZoneRead:
            emit timeZoneRead(PayloadOrEmpty<msg::CardTimeZoneReport>(m));
            break;
        case msg::kCardSearchDone:
            emit cardSearchEnded(PayloadOrEmpty<msg::PasswordScan>(m));
            break;
        case msg::kSourceCheckDone:
            emit sourceCheckEnded(PayloadOrEmpty<msg::PasswordScan>(m));
            break;
        case msg::kCardOpened:
            emit cardOpened(PayloadOrEmpty<msg::CardOpenReport>(m));
            break;
        case msg::kSourceReloaded:
            emit sourceReloaded(ValueAsInt(m));
            break;
        case msg::kTrackRead:
            emit trackRead(PayloadOrEmpty<msg::ClipTrackData>(m));
            break;
        case msg::kEventsFound:
            emit eventsFound(PayloadOrEmpty<ClipEventsFound>(m).Events);
            break;
        case msg::kRecordingOpened:
            emit recordingOpened(PayloadOrEmpty<msg::RecordingOpenReport>(m));
            break;
        default:
            break;
    }
}

// A dropped value of 0 drops nothing, so id 0 messages are delivered too. Example: queue
// [PlayNext, FramePos, PlayNext] with dropped kPlayNext delivers only FramePos and returns 1.
size_t CQtNotifier::DispatchPending(int dropped) {
    size_t delivered = 0;
    UiMessage m;
    // Receivers may post again; those messages are delivered too, as the
    // window's own message loop would.
    while (TakeFront(m)) {
        if (m.Id != dropped || dropped == 0) {
            Deliver(m);
            ++delivered;
        }
    }
    return delivered;
}

size_t CQtNotifier::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

// Each wake delivers at most one message, keeping posting order among the other queued events.
bool CQtNotifier::event(QEvent* e) {
    if (e->type() != kWakeEvent) return QObject::event(e);
    // A wake-up whose message was already drained finds the queue empty.
    UiMessage m;
    if (TakeFront(m)) Deliver(m);
    return true;
}

}  // namespace zr::app
