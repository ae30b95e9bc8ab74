#pragma once
// The main window's side of the G-sensor graph: opens and closes the graph
// window with its layout item, docks and undocks it, and hands it the
// samples, the view mode and the playing position.
#include <QPointer>
#include <QSize>
#include <functional>
#include <vector>

#include "app/CGSensor.h"
#include "app/SkinTable.h"

namespace zr {
class Notifier;
}

namespace zr::app {

class CObjLayout;

class CGSensorHost {
  public:
    // `inform` shows an information box with a text number; `screenSize`
    // tells the size of the screen the main window is on.
    using Inform = std::function<void(int textId)>;
    using ScreenSize = std::function<QSize()>;
    CGSensorHost(QWidget& window, CObjLayout& layout, Notifier* notifier, Inform inform,
                 ScreenSize screenSize, const SkinTable& skin = kSkinTable);
    ~CGSensorHost();
    CGSensorHost(const CGSensorHost&) = delete;
    CGSensorHost& operator=(const CGSensorHost&) = delete;

    bool IsOpen() const { return m_view != nullptr; }
    CGSensor* View() const { return m_view; }

    // The stored samples of the current recording (the announced length and the data).
    struct Stored {
        uint32_t byteCount = 0;
        std::vector<GSensorValue> samples;
    };
    // Button 1114 and the view's close: closes an open view, else opens one
    // (after warning 333 on a screen smaller than 1024 x 768) and hands it
    // the stored samples and the view mode.
    void Toggle(const Stored& stored, int viewMode);
    // Opening itself, without the screen check (the start-up path).
    void Open(const Stored& stored, int viewMode);
    void Close();
    // At the window's end: hidden and destroyed, no layout.
    void Destroy();
    // Button 1123 and a dock toggle of the graph: nothing in view mode 0 or while
    // closed; otherwise the view docks or undocks.
    void ToggleDock(int viewMode);
    void SetHarshThreshold(double thresholdG);
    // Where a click on the graph seeks (a frame of the current recording).
    void SetSeek(std::function<void(int frame)> seek) { m_seek = std::move(seek); }
    // Caption and tool tip in the current language.
    void Retranslate();

    // Relays of the engine's messages while the view is open.
    void OnInfo(uint32_t byteCount);
    void OnData(const std::vector<GSensorValue>& samples);
    void OnFramePos(int cursorX, int frame);
    void OnTrackApply();
    void OnViewMode(int viewMode);

  private:
    QWidget& m_window;
    CObjLayout& m_layout;
    Notifier* m_notifier;
    Inform m_inform;
    ScreenSize m_screenSize;
    const SkinTable& m_skin;
    QPointer<CGSensor> m_view;
    double m_harshThreshold;
    std::function<void(int frame)> m_seek;
};

}  // namespace zr::app
