// The engine's route to the user interface: every message of the catalogue
// arrives as its own signal with typed values, on the UI thread and in
// posting order; the drain drops the stale play-next notices and frees
// every payload.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CQtNotifier.h"

using namespace zr;
using namespace zr::app;
using zr::app::uitest::WaitUntil;

namespace {

// Every signal of the route, written down as one line of text each, so the
// order across signals shows.
class Recorder : public QObject {
  public:
    // The recorder is built on the test thread, so its own thread() is the UI thread each delivery
    // is checked against; every connection uses it as the context object.
    explicit Recorder(CQtNotifier& route) {
        // Each received signal appends one line. The thread check is ANDed in, so a single
        // delivery on any other thread leaves onUiThread false for the rest of the test.
        auto note = [this](std::string line) {
            lines.push_back(std::move(line));
            onUiThread = onUiThread && QThread::currentThread() == thread();
        };
        // The helpers capture by reference, but they are only used inside the constructor. The
        // connected lambda copies note and the string literal's pointer, so it does not depend on
        // the constructor's locals.
        auto plain = [&](auto signal, const char* name) {
            connect(&route, signal, this, [note, name] { note(name); });
        };
        // This appends the int after a space, so playingIndex(2) becomes "playing 2".
        auto number = [&](auto signal, const char* name) {
            connect(&route, signal, this,
                    [note, name](int v) { note(std::string(name) + " " + std::to_string(v)); });
        };
        plain(&CQtNotifier::playbackIdle, "idle");
        number(&CQtNotifier::playingIndex, "playing");
        number(&CQtNotifier::framePosition, "frame");
        number(&CQtNotifier::trackLength, "length");
        plain(&CQtNotifier::trackLengthApplied, "apply");
        // std::to_string prints a double with six decimals, and substr keeps five characters. So
        // 31.25 becomes "31.250000" and then "31.25", while a default 0.0 becomes "0.000", as the
        // drain test expects.
        connect(&route, &CQtNotifier::gpsNotice, this, [note](const msg::GpsNotice& g) {
            note("gps " + std::to_string(g.FrameNumber) + " " + std::to_string(g.Valid) + " " +
                 std::to_string(g.Latitude).substr(0, 5));
        });
        plain(&CQtNotifier::gpsCleared, "gps-clear");
        // Only the third axis is written, which is enough to show the array arrived intact.
        connect(&route, &CQtNotifier::gsensorInfo, this, [note](const msg::GSensorInfo& i) {
            note("gsensor-info " + std::to_string(i.ByteCount) + " " + std::to_string(i.Axis[2]));
        });
        connect(&route, &CQtNotifier::gsensorSamples, this,
                [note](const std::vector<GSensorValue>& s) {
                    note("gsensor-data " + std::to_string(s.size()));
                });
        connect(&route, &CQtNotifier::userData, this, [note](const std::vector<uint8_t>& b) {
            note("user-data " + std::to_string(b.size()));
        });
        plain(&CQtNotifier::sourceReset, "reset");
        plain(&CQtNotifier::gsensorViewClosed, "gsensor-closed");
        plain(&CQtNotifier::mapViewClosed, "map-closed");
        number(&CQtNotifier::dockToggled, "dock");
        plain(&CQtNotifier::mapRefreshNeeded, "map-refresh");
        number(&CQtNotifier::jobProgress, "job-progress");
        plain(&CQtNotifier::jobEnded, "job-end");
        number(&CQtNotifier::jobFailed, "job-failed");
        // The icon is written as its underlying int; the tests expect NoticeIcon::Warning as 1.
        connect(&route, &CQtNotifier::jobNotice, this, [note](int text, msg::NoticeIcon icon) {
            note("job-notice " + std::to_string(text) + " " +
                 std::to_string(static_cast<int>(icon)));
        });
        plain(&CQtNotifier::repairDone, "repaired");
        number(&CQtNotifier::sourceReloaded, "reloaded");
        connect(&route, &CQtNotifier::trackRead, this, [note](const msg::ClipTrackData& t) {
            note("track " + std::to_string(t.First) + " " + std::to_string(t.Points.size()));
        });
        // The last event's frame is added only for a non-empty list, so an empty result reads
        // "events 0" with no trailing space.
        connect(&route, &CQtNotifier::eventsFound, this, [note](const std::vector<ClipEvent>& e) {
            note("events " + std::to_string(e.size()) +
                 (e.empty() ? std::string() : " " + std::to_string(e.back().frame)));
        });
        connect(&route, &CQtNotifier::recordingOpened, this,
                [note](const msg::RecordingOpenReport& r) {
                    note("opened " + std::to_string(r.Serial) + " " + std::to_string(r.Index) +
                         " " + std::to_string(r.Result) + " " + std::to_string(r.Frame));
                });
        number(&CQtNotifier::toolProgress, "tool-progress");
        // An empty BusyMountPoint still leaves the separating space, which is why the failure line
        // is "tool-end 0 -1 0 ".
        connect(&route, &CQtNotifier::toolEnded, this, [note](const msg::ToolResult& r) {
            note("tool-end " + std::to_string(r.Succeeded) + " " + std::to_string(r.Code) + " " +
                 std::to_string(r.Refusal) + " " + r.BusyMountPoint);
        });
        connect(&route, &CQtNotifier::speedTestEnded, this, [note](const msg::SpeedTestResult& r) {
            note("speed-end " + std::to_string(r.Result) + " " + std::to_string(r.WriteKBps));
        });
        connect(&route, &CQtNotifier::firmwareEnded, this, [note](const msg::ToolResult& r) {
            note("firmware-end " + std::to_string(r.Code));
        });
        connect(&route, &CQtNotifier::passwordChanged, this, [note](const msg::ToolResult& r) {
            note("password-end " + std::to_string(r.Code));
        });
        // Each open drive is prefixed with a space, so a scan with no drives is just "scan-end".
        // The source check and card search below use the same layout.
        connect(&route, &CQtNotifier::passwordScanEnded, this, [note](const msg::PasswordScan& s) {
            std::string drives;
            for (const std::string& d : s.OpenDrives) drives += " " + d;
            note("scan-end" + drives);
        });
        // An empty Drive gives two spaces in a row, as in "zone-read  0 0".
        connect(&route, &CQtNotifier::timeZoneRead, this, [note](const msg::CardTimeZoneReport& r) {
            note("zone-read " + r.Drive + " " + std::to_string(r.Stored) + " " +
                 std::to_string(r.Hours));
        });
        connect(&route, &CQtNotifier::sourceCheckEnded, this, [note](const msg::PasswordScan& s) {
            std::string drives;
            for (const std::string& d : s.OpenDrives) drives += " " + d;
            note("source-check-end" + drives);
        });
        connect(&route, &CQtNotifier::cardSearchEnded, this, [note](const msg::PasswordScan& s) {
            std::string drives;
            for (const std::string& d : s.OpenDrives) drives += " " + d;
            note("search-end" + drives);
        });
        // The outcome enum is written as its int, so the expected lines compare against
        // CardOpenResult values cast the same way.
        connect(&route, &CQtNotifier::cardOpened, this, [note](const msg::CardOpenReport& r) {
            note("card-opened " + std::to_string(static_cast<int>(r.Outcome.result)) + " " +
                 std::to_string(r.FileCount));
        });
    }
    // These are the lines in arrival order. The tests compare the whole vector, so an extra,
    // missing or reordered signal fails them.
    std::vector<std::string> lines;
    // This starts true and is only ever cleared, never set again.
    bool onUiThread = true;
};

// Make builds a default-constructed T and runs the filler when one is given. An empty
// std::function leaves every field at its default, as with the password change's ToolResult.
template <class T>
std::shared_ptr<T> Make(std::function<void(T&)> fill = {}) {
    auto p = std::make_shared<T>();
    if (fill) fill(*p);
    return p;
}

// The second field is left null. The value defaults to 0 and the payload to none, which is what
// the missing-payload test relies on.
UiMessage Message(int id, intptr_t value = 0, std::shared_ptr<const MessagePayload> payload = {}) {
    return UiMessage{id, nullptr, value, std::move(payload)};
}

}  // namespace

// Each private slot is one test case. Every test builds its own CQtNotifier and Recorder on the
// test thread, so no queue or connection carries over between cases.
class QtNotifierTest : public QObject {
    Q_OBJECT
  private slots:
    // One message of each kind, posted by an engine thread.
    void eachMessageArrivesAsItsSignalWithTypedValuesInPostingOrder() {
        CQtNotifier route;
        Recorder rec(route);
        // The list has exactly one message per expected line, in the same positions. Some ids map
        // to differently named signals, for example kPlayNext to playingIndex and kError to
        // jobFailed.
        const std::vector<UiMessage> posted = {
            Message(msg::kTrackLength, 120),
            Message(msg::kTrackApply),
            Message(msg::kFramePos, 17),
            Message(msg::kGpsInfo, 0, Make<msg::GpsNotice>([](auto& g) {
                        g.FrameNumber = 42;
                        g.Valid = 1;
                        g.Latitude = 31.25;
                    })),
            Message(msg::kGpsClear),
            Message(msg::kGSensorInfo, 0, Make<msg::GSensorInfo>([](auto& i) {
                        i.ByteCount = 96;
                        i.Axis[2] = 7;
                    })),
            Message(msg::kGSensorData, 0,
                    Make<msg::GSensorSamples>([](auto& s) { s.Samples.resize(16); })),
            Message(msg::kUserData, 0,
                    Make<msg::UserDataRecord>([](auto& u) { u.Bytes.resize(5); })),
            Message(msg::kPlayNext, 2),
            Message(msg::kPlayIdle),
            Message(msg::kJobProgress, 30),
            Message(msg::kJobMessage, 0, Make<msg::JobNotice>([](auto& n) {
                        n.TextId = 351;
                        n.Icon = msg::NoticeIcon::Warning;
                    })),
            Message(msg::kJobDone),
            Message(msg::kError, -9),
            Message(msg::kRepairDone),
            Message(msg::kToolProgress, 64),
            Message(msg::kToolDone, 0, Make<msg::ToolResult>([](auto& r) {
                        r.Code = -8;
                        r.Refusal = 2;
                        r.BusyMountPoint = "/media/card";
                    })),
            Message(msg::kSpeedTestDone, 0,
                    Make<msg::SpeedTestResult>([](auto& r) { r.WriteKBps = 5120; })),
            Message(msg::kFirmwareDone, -5, Make<msg::ToolResult>([](auto& r) { r.Code = -5; })),
            Message(msg::kPasswordDone, 0, Make<msg::ToolResult>()),
            Message(msg::kPasswordScanDone, 1,
                    Make<msg::PasswordScan>([](auto& s) { s.OpenDrives = {"E:"}; })),
            Message(msg::kCardOpened, 3, Make<msg::CardOpenReport>([](auto& r) {
                        r.Outcome.result = CardOpenResult::Opened;
                        r.FileCount = 3;
                    })),
            Message(msg::kTimeZoneRead, -5, Make<msg::CardTimeZoneReport>([](auto& r) {
                        r.Drive = "E:";
                        r.Stored = true;
                        r.Hours = -5;
                    })),
            Message(msg::kCardSearchDone, 1,
                    Make<msg::PasswordScan>([](auto& s) { s.OpenDrives = {"F:"}; })),
            Message(msg::kSourceCheckDone, 2, Make<msg::PasswordScan>([](auto& s) {
                        s.OpenDrives = {"E:", "G:"};
                    })),
            Message(msg::kSourceReloaded, 4),
            Message(msg::kSourceReloaded, -1),
            Message(msg::kTrackRead, 4, Make<msg::ClipTrackData>([](auto& t) {
                        t.First = 4;
                        t.Points.resize(2);
                    })),
            Message(msg::kEventsFound, 2, Make<ClipEventsFound>([](auto& f) {
                        f.Events.resize(2);
                        f.Events[1].frame = 75;
                    })),
            Message(msg::kRecordingOpened, 2, Make<msg::RecordingOpenReport>([](auto& r) {
                        r.Serial = 9;
                        r.Index = 2;
                        r.Result = 0;
                        r.Frame = 40;
                    })),
            Message(msg::kGSensorClose),
            Message(msg::kMapClose),
            Message(msg::kDockToggle, 183),
            Message(msg::kMapRefresh),
            Message(msg::kSourceReset),
        };
        // A single engine thread posts the whole list. The join makes sure every message is queued
        // before the test starts waiting for deliveries.
        std::thread engine([&] {
            for (const UiMessage& m : posted) route.Post(m);
        });
        engine.join();
        // Every message here yields exactly one line, so 35 lines means everything posted has
        // arrived.
        QVERIFY(WaitUntil([&] { return rec.lines.size() == posted.size(); }));
        // This fails if any receiver ran off the thread that owns the recorder.
        QVERIFY(rec.onUiThread);
        const std::vector<std::string> expected = {
            "length 120",
            "apply",
            "frame 17",
            "gps 42 1 31.25",
            "gps-clear",
            "gsensor-info 96 7",
            "gsensor-data 16",
            "user-data 5",
            "playing 2",
            "idle",
            "job-progress 30",
            "job-notice 351 1",
            "job-end",
            "job-failed -9",
            "repaired",
            "tool-progress 64",
            "tool-end 0 -8 2 /media/card",
            "speed-end 0 5120",
            "firmware-end -5",
            "password-end 0",
            "scan-end E:",
            "card-opened 0 3",
            "zone-read E: 1 -5",
            "search-end F:",
            "source-check-end E: G:",
            "reloaded 4",
            "reloaded -1",
            "track 4 2",
            "events 2 75",
            "opened 9 2 0 40",
            "gsensor-closed",
            "map-closed",
            "dock 183",
            "map-refresh",
            "reset",
        };
        // The expected order matches the posted order item by item, including across different
        // signals.
        QCOMPARE(rec.lines, expected);
        // Nothing stays queued after all the signals have arrived.
        QCOMPARE(route.Pending(), size_t{0});
    }

    // The payloads of signals that carry one: missing, the message means
    // nothing, except a tool's end, which must still end the tool's wait.
    void aMessageWithoutItsPayloadIsDroppedButAToolEndStillArrivesAsAFailure() {
        // Seventeen payload-less messages plus one with a wrongly typed payload make 18 queued.
        // Only the 12 card or tool ends produce a line; the GPS, G-sensor, user-data and
        // job-notice messages vanish.
        CQtNotifier route;
        Recorder rec(route);
        for (int id :
             {msg::kGpsInfo, msg::kGSensorInfo, msg::kGSensorData, msg::kUserData, msg::kJobMessage,
              msg::kToolDone, msg::kSpeedTestDone, msg::kFirmwareDone, msg::kPasswordDone,
              msg::kPasswordScanDone, msg::kCardOpened, msg::kTimeZoneRead, msg::kCardSearchDone,
              msg::kSourceCheckDone, msg::kEventsFound, msg::kTrackRead, msg::kRecordingOpened})
            route.Post(Message(id));
        // A payload of another type is no payload.
        route.Post(Message(msg::kGpsInfo, 0, Make<msg::GSensorInfo>()));
        // The count includes messages dropped for a missing payload, so it is 18 even though only
        // 12 lines arrive.
        QCOMPARE(route.DispatchPending(), size_t{18});
        // Every card operation's end still arrives, as a failure.
        const int notFound = static_cast<int>(CardOpenResult::CardNotFound);
        // The failures carry default values: a code or result of -1, an empty drive list,
        // CardNotFound with zero files, a track starting at -1, and an opened report with index
        // and result -1.
        QCOMPARE(
            rec.lines,
            (std::vector<std::string>{
                "tool-end 0 -1 0 ", "speed-end -1 0", "firmware-end -1", "password-end -1",
                "scan-end", "card-opened " + std::to_string(notFound) + " 0", "zone-read  0 0",
                "search-end", "source-check-end", "events 0", "track -1 0", "opened 0 -1 -1 0"}));
    }

    // The drain of a recording change: the old playback's play-next notices
    // go, everything else arrives in order; every payload is freed.
    void drainDropsOnlyPlayNextAndFreesEveryPayload() {
        CQtNotifier route;
        Recorder rec(route);
        // After the move into the message, the queue holds the only strong reference. The weak
        // pointer's expiry therefore shows that the drain released the payload.
        auto gps = Make<msg::GpsNotice>([](auto& g) { g.FrameNumber = 5; });
        std::weak_ptr<msg::GpsNotice> gpsAlive = gps;
        std::thread engine([&] {
            // There are 300 play-next notices, and frame positions only at i = 0, 100 and 200.
            // With the final GPS notice that makes 304 queued, all undelivered because the test
            // thread has not handled events yet.
            for (int i = 0; i < 300; ++i) {
                route.Post(Message(msg::kPlayNext, i % 3));
                if (i % 100 == 0) route.Post(Message(msg::kFramePos, i));
            }
            route.Post(Message(msg::kGpsInfo, 0, std::move(gps)));
        });
        engine.join();
        QCOMPARE(route.Pending(), size_t{304});
        // Unlike the missing-payload case, the 300 messages dropped by id are not counted. Only
        // the three frames and the GPS notice are, giving 4.
        QCOMPARE(route.DispatchPending(msg::kPlayNext), size_t{4});
        // The GPS notice has only FrameNumber set, so Valid prints 0 and Latitude prints "0.000".
        QCOMPARE(rec.lines,
                 (std::vector<std::string>{"frame 0", "frame 100", "frame 200", "gps 5 0 0.000"}));
        QVERIFY(gpsAlive.expired());
        // The wake-ups left behind find an empty queue.
        QCoreApplication::processEvents();
        // The count stays at 4, so nothing was delivered a second time.
        QCOMPARE(rec.lines.size(), size_t{4});
        // Afterwards play-next notices are delivered again.
        route.Post(Message(msg::kPlayNext, 1));
        QVERIFY(WaitUntil([&] { return rec.lines.size() == 5; }));
        QCOMPARE(rec.lines.back(), std::string("playing 1"));
    }

    // A dropped id of 0 drops nothing; a receiver that posts again has its
    // message delivered in the same drain.
    void drainWithoutADroppedIdDeliversAllAndWhatReceiversPost() {
        CQtNotifier route;
        Recorder rec(route);
        bool reposted = false;
        // This second receiver reposts from inside a delivery. The flag limits it to a single
        // repost.
        connect(&route, &CQtNotifier::playbackIdle, &rec, [&] {
            if (reposted) return;
            reposted = true;
            route.Post(Message(msg::kPlayNext, 9));
        });
        route.Post(Message(msg::kPlayNext, 4));
        route.Post(Message(msg::kPlayIdle));
        // Three are returned: the two posted before the drain, plus the one posted during it,
        // which the same call picks up before returning.
        QCOMPARE(route.DispatchPending(), size_t{3});
        QCOMPARE(rec.lines, (std::vector<std::string>{"playing 4", "idle", "playing 9"}));
    }

    // Send from another thread waits until the UI thread delivered it.
    void sendFromAnotherThreadIsDeliveredOnTheUiThreadBeforeItReturns() {
        CQtNotifier route;
        Recorder rec(route);
        std::atomic<bool> sentDelivered{false};
        // This flag is atomic because the engine thread reads it right after Send returns.
        connect(&route, &CQtNotifier::framePosition, &rec, [&](int frame) {
            if (frame == 777) sentDelivered = true;
        });
        std::atomic<bool> returned{false};
        std::atomic<bool> deliveredAtReturn{false};
        // The result starts at -1, so reading 0 afterwards shows Send really returned and stored
        // its value.
        std::atomic<intptr_t> result{-1};
        std::thread engine([&] {
            route.Post(Message(msg::kFramePos, 1));
            // Send blocks the engine thread until the UI thread delivers. That is why the test
            // waits with WaitUntil before joining; joining first would leave nobody to deliver.
            result = route.Send(Message(msg::kFramePos, 777));
            // This is read straight after Send returns, so true proves the delivery happened
            // before the return.
            deliveredAtReturn = sentDelivered.load();
            returned = true;
        });
        QVERIFY(WaitUntil([&] { return returned.load(); }));
        engine.join();
        QVERIFY(deliveredAtReturn.load());
        QCOMPARE(result.load(), intptr_t{0});
        QVERIFY(rec.onUiThread);
        // The posted one was queued first and came first.
        QCOMPARE(rec.lines, (std::vector<std::string>{"frame 1", "frame 777"}));
        // On the UI thread Send delivers at once.
        route.Send(Message(msg::kDockToggle, 165));
        QCOMPARE(rec.lines.back(), std::string("dock 165"));
    }

    // Undelivered messages go with the route, payloads included.
    void theRouteFreesThePayloadsNobodyTook() {
        // The weak pointer outlives the inner scope, so it can observe whether destroying the
        // route released the queued payload.
        std::weak_ptr<msg::ToolResult> alive;
        {
            CQtNotifier route;
            auto result = Make<msg::ToolResult>();
            alive = result;
            route.Post(Message(msg::kToolDone, 0, std::move(result)));
            // This message is never dispatched, so the route still holds it when it is destroyed.
            QCOMPARE(route.Pending(), size_t{1});
        }
        QVERIFY(alive.expired());
    }

    // The typed values also pass through queued connections and spies.
    void payloadSignalsWorkWithSpies() {
        CQtNotifier route;
        // The spy stores each argument in a QVariant, and value<msg::GpsNotice>() copies the
        // struct back out.
        QSignalSpy spy(&route, &CQtNotifier::gpsNotice);
        route.Post(
            Message(msg::kGpsInfo, 0, Make<msg::GpsNotice>([](auto& g) { g.FrameNumber = 8; })));
        // This delivers on the current thread without running an event loop, so the spy has its
        // entry immediately.
        route.DispatchPending();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<msg::GpsNotice>().FrameNumber, 8);
    }
};

// QTEST_MAIN creates the application object that the threads, events and signal deliveries depend
// on, then runs each private slot as a test.
QTEST_MAIN(QtNotifierTest)
#include "QtNotifierTest.moc"
