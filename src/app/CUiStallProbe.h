#pragma once
// Measures how long the UI thread is kept from its event loop: a short
// timer notes the longest gap between its ticks, and how much of the
// thread's own CPU time the worst stretch took — a gap without CPU time is a
// machine that gave the thread no core, not work done on it. Turned on for
// benchmarks with ZURIZO_UI_STALL_PROBE=1; the result is printed when the
// program ends.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace zr::app {

class CUiStallProbe : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPeriodMs = 2;

    explicit CUiStallProbe(QObject* parent = nullptr);
    ~CUiStallProbe() override;
    // Whether the environment asks for the probe.
    static bool Wanted();

    void Start();
    // Ends the measurement when `window` starts to close: the shutdown that
    // follows (threads joined, files closed) is not playback.
    void StopAtClose(QObject* window);
    // Longest time between two ticks beyond the period, in milliseconds.
    double LongestStallMs() const { return m_longestNs / 1e6; }
    // The most CPU time the UI thread spent between two ticks, in milliseconds.
    double LongestBusyMs() const { return m_longestBusyNs / 1e6; }
    long long Ticks() const { return m_ticks; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = -1;
    qint64 m_longestNs = 0;
    qint64 m_longestAtNs = 0;  // when the longest stall began, since the start
    qint64 m_lastCpuNs = -1;
    qint64 m_longestBusyNs = 0;
    long long m_ticks = 0;
};

}  // namespace zr::app
