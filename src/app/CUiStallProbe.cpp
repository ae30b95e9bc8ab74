#include "app/CUiStallProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zr::app {

CUiStallProbe::CUiStallProbe(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CUiStallProbe::Tick);
}

CUiStallProbe::~CUiStallProbe() {
    if (m_ticks > 0)
        std::fprintf(stderr, "ui-stall: longest %.1f ms over %lld ticks\n", LongestStallMs(),
                     m_ticks);
}

bool CUiStallProbe::Wanted() {
    const char* v = std::getenv("ZURIZO_UI_STALL_PROBE");
    return v && std::strcmp(v, "1") == 0;
}

void CUiStallProbe::Start() {
    m_clock.start();
    m_timer.start();
}

void CUiStallProbe::Tick() {
    const qint64 now = m_clock.nsecsElapsed();
    if (m_lastNs >= 0) {
        const qint64 stall = now - m_lastNs - qint64(kPeriodMs) * 1000000;
        if (stall > m_longestNs) m_longestNs = stall;
    }
    m_lastNs = now;
    ++m_ticks;
}

}  // namespace zr::app
