/*
 * Keeps a twenty-slot ring of measured read rates; Measure averages it against the recording's fps
 * to pick a fixed skip count or one skip every few frames, which AfterStored then hands out per
 * stored frame.
 */
#include "engine/SkipRate.h"

#include <algorithm>
#include <numeric>

namespace zr {

void SkipRate::NewFormat(int fps) {
    m_fps = std::max(fps, 1);
    m_window.fill(static_cast<double>(m_fps));
    m_position = 0;
}

void SkipRate::ClearSkips() {
    m_skipN = m_skipEvery = m_countdown = 0;
}

double SkipRate::WindowAverage() const {
    return std::accumulate(m_window.begin(), m_window.end(), 0.0) / kWindow;
}

void SkipRate::Measure(double framesPerSecond, double queuedSeconds) {
    m_window[static_cast<size_t>(m_position)] = framesPerSecond;
    m_position = (m_position + 1) % kWindow;
    double rate = WindowAverage();
    // Below eight queued seconds the rate falls by ten minus the queue: with 3 s queued it drops
    // by 7.
    if (queuedSeconds < kLowQueueSeconds) rate += queuedSeconds - 10;
    rate = std::max(rate, kLowestRate);
    const double fps = m_fps;
    if (rate < fps / 2) {
        // Rate 12 at 30 fps: 30 / 12 = 2.5, so 3 frames are skipped after each frame.
        m_skipN = static_cast<int>(fps / rate) + 1;
        m_skipEvery = 0;
    } else if (rate < fps) {
        // Rate 25 at 30 fps: 30 / 5 = 6, so one frame is skipped every six.
        m_skipEvery = static_cast<int>(fps / (fps - rate));
        m_skipN = 0;
    } else {
        m_skipN = m_skipEvery = 0;
    }
}

int SkipRate::AfterStored(bool fast) {
    if (fast && m_skipEvery > 0) {
        // After ClearSkips the countdown is 0, so the first fast store already skips.
        if (--m_countdown <= 0) {
            m_countdown = m_skipEvery;
            return 1;
        }
        return 0;
    }
    return m_skipN;
}

}  // namespace zr
