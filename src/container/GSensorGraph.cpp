/*
 * Turns delivered G-sensor values into pixel samples and lays them out for the window. SetCount
 * and then LoadSamples fill the received table. Rebuild copies it to the displayed table and sets
 * pixels per sample. Position tracks the cursor's sample as frames play, and Steps and FrameAtX
 * map samples to x positions and back. Steps shows every sample when they fit at 3 pixels each,
 * else a strip anchored at the cursor.
 */
#include "container/GSensorGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zr {

using namespace gsgraph;

namespace {

// Example: 512 units (1 g) become 8 pixels, and 1024 units or more clamp to 16.
double Stored(int16_t value) {
    return std::clamp(value / 64.0, -kStoredLimit, kStoredLimit);
}

}  // namespace

GraphSample ToGraphSample(const GSensorValue& value) {
    return {Stored(value.X), Stored(value.Y), Stored(value.Z), static_cast<uint16_t>(value.Index)};
}

int GraphBaseline(int height, int viewMode) {
    // The large view puts the strip over the bottom of the window, where
    // the graph sits higher.
    return viewMode == 0 ? height / 2 - 5 : height / 2 + 7;
}

GraphLabel FormatGraphLabel(double storedValue) {
    const double g = storedValue * kStoredToG;
    char text[32];
    // Example: stored -12 is -1.5 g, which gives sign "-" and magnitude "1.500G".
    std::snprintf(text, sizeof text, "%.3f%s", std::fabs(g), "G");
    return {g < 0 ? "-" : "+", text};
}

bool GSensorGraph::SetCount(uint32_t byteCount) {
    // Counts whole 8-byte samples, capped at kMaxSamples; for example, 100 bytes give 12.
    m_receivedCount =
        static_cast<int>(std::min<uint32_t>(byteCount / kGSensorSampleSize, kMaxSamples));
    m_current = 0;
    return byteCount == 0;
}

void GSensorGraph::LoadSamples(const std::vector<GSensorValue>& samples) {
    // A block shorter than announced shows what it holds, never the
    // previous recording's samples behind it.
    m_receivedCount = std::min(m_receivedCount, static_cast<int>(samples.size()));
    for (int i = 0; i < m_receivedCount; ++i)
        m_received[static_cast<size_t>(i)] = ToGraphSample(samples[static_cast<size_t>(i)]);
}

void GSensorGraph::Rebuild(int width) {
    m_displayCount = static_cast<size_t>(m_receivedCount);
    // Resetting the anchor makes the next ScrollSteps re-anchor at the cursor.
    m_anchorIndex = -1;
    if (m_displayCount == 0) {
        std::fill(m_displayed.begin(), m_displayed.end(), GraphSample{});
        m_scale = kNoData;
        m_current = 0;
        return;
    }
    std::copy_n(m_received.begin(), m_displayCount, m_displayed.begin());
    // Example: width 1200 and 400 samples give 3 pixels per sample, so Steps still draws every
    // sample.
    m_scale = static_cast<double>(width) / static_cast<double>(m_displayCount);
    m_current = std::min(m_current, static_cast<int>(m_displayCount) - 1);
}

bool GSensorGraph::Position(int cursorX, int frame) {
    m_cursorX = cursorX;
    const int n = static_cast<int>(m_displayCount);
    if (n < 2) return false;
    auto frameOf = [this](int i) { return static_cast<int>(Sample(i).frame); };
    if (frame < frameOf(0)) m_current = 0;
    auto next = [n, this] { return std::min(m_current + 1, n - 1); };
    // The search restarts only when the frame leaves the current bracketing pair and is not past
    // the last sample's frame.
    const bool outside = frame < frameOf(m_current) || frame > frameOf(next());
    if (outside && frame <= frameOf(n - 1)) {
        for (int i = 0; i + 1 < n; ++i)
            if (frameOf(i) <= frame && frame <= frameOf(i + 1)) {
                m_current = i;
                break;
            }
    }
    // Labels show only when the frame equals a bracketing sample's frame. Reaching the next one
    // advances current, but never onto the last sample, so a pair remains.
    if (frame != frameOf(m_current) && frame != frameOf(next())) return false;
    m_labelSample = Sample(m_current);
    if (m_current < n - 2 && frame == frameOf(next())) ++m_current;
    return true;
}

void GSensorGraph::Keep(std::vector<CurveStep>& out, CurveStep step) {
    if (step.x1 <= kLeft) return;
    step.x0 = std::max(step.x0, kLeft);
    out.push_back(step);
}

std::vector<CurveStep> GSensorGraph::Steps(int width) {
    return m_scale >= kScrollStep ? FullSteps() : ScrollSteps(width);
}

std::vector<CurveStep> GSensorGraph::FullSteps() const {
    std::vector<CurveStep> steps;
    const int n = static_cast<int>(m_displayCount);
    for (int i = 1; i < n; ++i)
        Keep(steps, {i - 1, i, static_cast<int>((i - 1) * m_scale), static_cast<int>(i * m_scale)});
    // The last sample holds its value for one more step (with no data: the
    // zeroed first entry across the whole strip).
    const int last = std::max(n - 1, 0);
    Keep(steps,
         {last, last, static_cast<int>(last * m_scale), static_cast<int>((last + 1) * m_scale)});
    return steps;
}

std::vector<CurveStep> GSensorGraph::ScrollSteps(int width) {
    std::vector<CurveStep> steps;
    const int n = static_cast<int>(m_displayCount);
    const int step = static_cast<int>(kScrollStep);
    // When a sample first becomes current, it is pinned at the cursor's x. The strips run right
    // and left from there at 3 pixels per sample.
    if (m_anchorIndex != m_current) {
        m_anchorIndex = m_current;
        m_anchorX = m_cursorX;
    }
    for (int i = m_current, x = m_anchorX; i + 1 < n && x + step <= width - kScrollRightGap;
         ++i, x += step)
        Keep(steps, {i, i + 1, x, x + step});
    for (int i = m_current, x = m_anchorX; i > 0 && x - step >= kScrollLeftEnd; --i, x -= step)
        Keep(steps, {i - 1, i, x - step, x});
    return steps;
}

int GSensorGraph::FrameAtX(int width, int x) {
    if (m_displayCount == 0 || m_scale == gsgraph::kNoData) return -1;
    int best = -1;
    int bestDistance = 0;
    // Steps may re-anchor the scroll strip here. Both ends of every segment are compared, and on a
    // tie the first found is kept.
    for (const CurveStep& step : Steps(width)) {
        for (const auto& [index, at] :
             {std::pair{step.from, step.x0}, std::pair{step.to, step.x1}}) {
            if (index < 0 || index >= Count()) continue;
            const int distance = std::abs(at - x);
            if (best < 0 || distance < bestDistance) {
                best = index;
                bestDistance = distance;
            }
        }
    }
    return best < 0 ? -1 : Sample(best).frame;
}

}  // namespace zr
