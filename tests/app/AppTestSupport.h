#pragma once
// What the window tests share: waiting for the event loop to bring a state
// about, and standing in for the user at the message boxes.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/CAppSettings.h"
#include "app/CMessageBox.h"
#include "app/LoadText.h"

namespace zr::app::uitest {

// The windows' settings are the test's own: read below `configHome`, from a
// file that holds `ini`. False when the file could not be written.
inline bool UseOwnSettings(const std::string& configHome, const QByteArray& ini) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome));
    const QString settings = CAppSettings().FilePath();
    QDir().mkpath(QFileInfo(settings).path());
    QFile f(settings);
    return f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size();
}

// Runs the event loop until `done` holds; false after `ms` (a bound that only
// a failing test reaches).
inline bool WaitUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// Runs the event loop until the window's card open (on the job runner) and
// the open of the recording it makes current (on the player's opener
// thread) have ended; at once when none runs.
template <class Window>
bool WaitForCardOpen(const Window& window) {
    return WaitUntil([&] { return !window.CardOpening() && !window.RecordingOpening(); });
}
// The same for the open of a recording the window chose.
template <class Window>
bool WaitForRecordingOpen(const Window& window) {
    return WaitUntil([&] { return !window.RecordingOpening(); });
}

// Answers every message box with `answer` and keeps what each one showed.
struct BoxRecorder {
    std::vector<MessageBoxRequest> shown;
    QMessageBox::StandardButton answer;

    explicit BoxRecorder(QMessageBox::StandardButton reply = QMessageBox::Ok) : answer(reply) {
        CMessageBox::SetHook([this](const MessageBoxRequest& r) {
            shown.push_back(r);
            return answer;
        });
    }
    ~BoxRecorder() { CMessageBox::SetHook({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    bool Showed(int textId) const {
        for (const auto& r : shown)
            if (r.text == LoadText(textId)) return true;
        return false;
    }
    QString LastText() const { return shown.empty() ? QString() : shown.back().text; }
};

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int count = 0;
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// Whether the widget's thread goes on handling events: a timer runs and the
// widget paints again.
inline bool HandlesEvents(QWidget& widget, const PaintCounter& painted) {
    bool timerRan = false;
    QTimer::singleShot(0, &widget, [&] { timerRan = true; });
    const int paintsBefore = painted.count;
    widget.update();
    return WaitUntil([&] { return timerRan && painted.count > paintsBefore; });
}

}  // namespace zr::app::uitest
