/*
 * Watches how long the UI thread is kept from its event loop with a precise 2 ms timer. Each tick
 * reads wall time from an elapsed clock and the thread's own CPU time, and keeps the worst gap and
 * the worst CPU use between two ticks. Start must run first; a close event on the watched window
 * stops the timer, and the destructor prints the totals to stderr when at least one tick ran.
 */
#include "app/CUiStallProbe.h"

#include <QEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zr::app {

namespace {
// The CPU time of the calling thread only, so it counts the work of the UI thread that runs Tick.
qint64 ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

CUiStallProbe::CUiStallProbe(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CUiStallProbe::Tick);
}

CUiStallProbe::~CUiStallProbe() {
    if (m_ticks > 0)
        std::fprintf(stderr,
                     "ui-stall: longest %.1f ms (%.1f s in) over %lld ticks, busiest %.1f ms of "
                     "CPU\n",
                     LongestStallMs(), m_longestAtNs / 1e9, m_ticks, LongestBusyMs());
}

bool CUiStallProbe::Wanted() {
    const char* v = std::getenv("ZURIZO_UI_STALL_PROBE");
    return v && std::strcmp(v, "1") == 0;
}

void CUiStallProbe::Start() {
    m_clock.start();
    m_timer.start();
}

void CUiStallProbe::StopAtClose(QObject* window) {
    window->installEventFilter(this);
}

bool CUiStallProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) m_timer.stop();
    return QObject::eventFilter(watched, event);
}

void CUiStallProbe::Tick() {
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = ThreadCpuNs();
    // The first tick only sets the baseline, since -1 means none yet.
    if (m_lastCpuNs >= 0) m_longestBusyNs = std::max(m_longestBusyNs, cpu - m_lastCpuNs);
    m_lastCpuNs = cpu;
    if (m_lastNs >= 0) {
        // The part of the gap beyond the period: ticks at 10 ms and 17 ms give 17 - 10 - 2 = 5 ms
        // of stall, noted as starting at the earlier tick.
        const qint64 stall = now - m_lastNs - qint64(kPeriodMs) * 1000000;
        if (stall > m_longestNs) {
            m_longestNs = stall;
            m_longestAtNs = m_lastNs;
        }
    }
    m_lastNs = now;
    ++m_ticks;
}

}  // namespace zr::app
