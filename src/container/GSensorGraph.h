#pragma once
// The arithmetic of the G-sensor graph, apart from any drawing: the sample
// tables, the pixels per sample, which samples are on screen where, the
// cursor's sample and the texts of the value labels. The window draws what
// this computes.
#include <cstdint>
#include <string>
#include <vector>

#include "container/GSensorRecord.h"

namespace zr {

namespace gsgraph {
inline constexpr int kMaxSamples = 8500;
inline constexpr int kBufferWidth = 1280;  // back buffer width in pixels
inline constexpr int kLabelHeight = 15;    // the value-label strip at the top
inline constexpr int kLeft = 20;           // curves start right of the axis
inline constexpr int kCursorTop = 15;
inline constexpr int kCursorBottom = 50;
inline constexpr double kNoData = 65535;     // the scale while nothing is shown
inline constexpr double kScrollStep = 3;     // pixels per sample when scrolling
inline constexpr int kScrollRightGap = 6;    // forward drawing stops this far from the edge
inline constexpr int kScrollLeftEnd = 7;     // backward drawing stops here
inline constexpr double kStoredToG = 0.125;  // a stored value of 8 is 1 g
inline constexpr double kStoredLimit = 16;   // stored values are clamped to +-16 pixels
}  // namespace gsgraph

// One sample as the graph stores it: pixels above the baseline.
struct GraphSample {
    double x = 0, y = 0, z = 0;
    uint16_t frame = 0;
};

// The stored form of a delivered sample: each axis / 64, clamped to +-16.
GraphSample ToGraphSample(const GSensorValue& value);

// Baseline of the curves for the window's height and the main window's view
// mode (0 large, 1 medium, 2 small).
int GraphBaseline(int height, int viewMode);

// One value label: the sign ("+" or "-") and the magnitude in g ("1.000G").
struct GraphLabel {
    std::string sign;
    std::string magnitude;
};
GraphLabel FormatGraphLabel(double storedValue);

// One line segment of a curve: from sample `from` at x0 to sample `to` at
// x1 (the flat end segment has from == to). Pixel x positions.
struct CurveStep {
    int from = 0, to = 0;
    int x0 = 0, x1 = 0;
};

// The samples, the cursor and what is on screen.
class GSensorGraph {
  public:
    // 8036: the byte count of the converted samples. The cursor returns to
    // the first sample; a count of 0 empties the graph (returns true then:
    // the caller rebuilds and repaints).
    bool SetCount(uint32_t byteCount);
    // 8035: the samples of the recording; at most the announced count and
    // at most kMaxSamples are taken.
    void LoadSamples(const std::vector<GSensorValue>& samples);
    // The received table becomes the displayed one, spread over `width`.
    void Rebuild(int width);

    // 8037: the cursor's x and the frame shown. Returns true when the value
    // labels should show the current sample (LabelSample then says which).
    bool Position(int cursorX, int frame);

    int ReceivedCount() const { return m_receivedCount; }
    int Count() const { return static_cast<int>(m_displayCount); }
    double Scale() const { return m_scale; }
    int Current() const { return m_current; }
    int CursorX() const { return m_cursorX; }
    const GraphSample& Sample(int i) const { return m_displayed[static_cast<size_t>(i)]; }
    const GraphSample& LabelSample() const { return m_labelSample; }

    // The segments of the curves for a window `width` pixels wide: every
    // sample across the width at 3 pixels per sample or more, else a
    // window 3 pixels per sample scrolling with the cursor's sample.
    // Segments whose right end is not right of kLeft are left out; left
    // ends are clamped to kLeft.
    std::vector<CurveStep> Steps(int width);
    // The frame of the sample drawn nearest to x in a window `width` pixels
    // wide (what a click there means); -1 when no sample is drawn.
    int FrameAtX(int width, int x);

  private:
    std::vector<CurveStep> FullSteps() const;
    std::vector<CurveStep> ScrollSteps(int width);
    static void Keep(std::vector<CurveStep>& out, CurveStep step);

    std::vector<GraphSample> m_received = std::vector<GraphSample>(gsgraph::kMaxSamples);
    std::vector<GraphSample> m_displayed = std::vector<GraphSample>(gsgraph::kMaxSamples);
    int m_receivedCount = 0;
    size_t m_displayCount = 0;
    double m_scale = gsgraph::kNoData;
    int m_current = 0;
    int m_cursorX = 0;
    GraphSample m_labelSample;
    // The x the current sample got when it became current; kept while it stays.
    int m_anchorIndex = -1;
    int m_anchorX = 0;
};

}  // namespace zr
