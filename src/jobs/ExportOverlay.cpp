/*
 * Burns the export's overlays into a YUV picture in place: a G-sensor graph strip, a route inset,
 * a date stamp, and a speed and position line. Draw paints the strip and inset first and puts the
 * text on top through COverlayController. Every pixel write goes through Put, which clips to the
 * plane, so shapes may extend past the edges. Colours are fixed YUV triples, and chroma is
 * addressed through the planes' subsampling shifts.
 */
#include "jobs/ExportOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "container/GSensorEvents.h"
#include "container/GpsPanelText.h"

namespace zr {
namespace {

struct Yuv {
    uint8_t y, u, v;
};

// BT.601 limited-range colours of the graph's pens.
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kGreen{145, 54, 34};
constexpr Yuv kLightBlue{140, 190, 110};
constexpr Yuv kWhite{235, 128, 128};
constexpr Yuv kCursor{200, 120, 150};

void Put(YuvPlanes& p, int x, int y, Yuv c) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    p.data[0][static_cast<ptrdiff_t>(y) * p.linesize[0] + x] = c.y;
    // The chroma sample is found through the planes' shifts. In 4:2:0 (shift 1), pixel (5, 7)
    // writes chroma (2, 3).
    const ptrdiff_t cx = x >> p.chromaShiftX, cy = y >> p.chromaShiftY;
    p.data[1][cy * p.linesize[1] + cx] = c.u;
    p.data[2][cy * p.linesize[2] + cx] = c.v;
}

void Line(YuvPlanes& p, int x0, int y0, int x1, int y1, Yuv c) {
    // An integer Bresenham line for every direction. Both end points are drawn, and each pixel is
    // clipped by Put.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Put(p, x0, y0, c);
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Darkens a box so that what is drawn on it reads on any picture.
void Shade(YuvPlanes& p, int x0, int y0, int w, int h) {
    const int x1 = std::min(p.width, x0 + w), y1 = std::min(p.height, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = p.data[0] + static_cast<ptrdiff_t>(y) * p.linesize[0];
        // Moves luma two thirds of the way to black: 235 becomes 16 + 219/3 = 89. The chroma below
        // is pulled the same way toward neutral 128, which also mutes the colours.
        for (int x = x0; x < x1; ++x) row[x] = static_cast<uint8_t>(16 + (row[x] - 16) / 3);
    }
    for (int y = y0 >> p.chromaShiftY; y < y1 >> p.chromaShiftY; ++y)
        for (int c = 1; c < 3; ++c) {
            uint8_t* row = p.data[c] + static_cast<ptrdiff_t>(y) * p.linesize[c];
            for (int x = x0 >> p.chromaShiftX; x < x1 >> p.chromaShiftX; ++x)
                row[x] = static_cast<uint8_t>(128 + (row[x] - 128) / 3);
        }
}

// Drops trailing spaces left by the latitude and longitude formatters before the parts are joined.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string ExportOverlay::SpeedText(const OverlayMoment& m) {
    if (!m.fix) return "- km/h";
    char text[32];
    // Speed is shown rounded to whole km/h, and "- km/h" is shown without a fix.
    std::snprintf(text, sizeof text, "%.0f km/h", m.speedKmh);
    return text;
}

std::string ExportOverlay::PositionText(const OverlayMoment& m) {
    if (!m.fix) return "-";
    return Trimmed(FormatLatitude(m.latitude)) + "  " + Trimmed(FormatLongitude(m.longitude));
}

bool ExportOverlay::Draw(YuvPlanes& planes, const OverlayMoment& moment) {
    if (m_flags & kOverlayGSensor) DrawStrip(planes, moment);
    if (m_flags & kOverlayMap) DrawInset(planes, moment);
    COverlayController text(m_renderer, planes.width, planes.height);
    bool ok = true;
    if (m_flags & kOverlayStamp) {
        const auto [x, y] = StampPosition(planes.width, planes.height);
        // The call is made before `&& ok`, so one failed text still lets the next one be drawn.
        // The result is false if any of them failed.
        ok = text.Apply(planes, StampText(moment.time), x, y) && ok;
    }
    std::string line;
    if (m_flags & kOverlaySpeed) line = SpeedText(moment);
    if (m_flags & kOverlayGps) line += (line.empty() ? "" : "   ") + PositionText(moment);
    // Speed and position share one line near the bottom, joined by three spaces when both are on.
    if (!line.empty()) ok = text.Apply(planes, line, kMargin, planes.height - 17) && ok;
    return ok;
}

void ExportOverlay::DrawStrip(YuvPlanes& p, const OverlayMoment& m) {
    if (!m.samples || m.samples->empty() || m.fps <= 0) return;
    // Above the text line at the bottom.
    const int top = p.height - 24 - kStripHeight;
    Shade(p, 0, top, p.width, kStripHeight);
    const int mid = top + kStripHeight / 2;
    const double span = kStripSeconds * m.fps;  // frames either side
    // The strip shows span frames either side of the current one across the full width, with the
    // current frame at the centre. For example, a span of 150 on a 1280-wide picture gives about
    // 4.27 pixels per frame.
    const double xPerFrame = p.width / (2 * span);
    const double yPerUnit = (kStripHeight / 2 - 2) / (2 * kGSensorUnitsPerG);  // +-2 g fill it
    auto xOf = [&](int frame) { return static_cast<int>((frame - m.frame + span) * xPerFrame); };
    auto yOf = [&](int v) {
        // Values are clamped to one row inside the strip, so readings beyond the graph's range
        // stay on its edge.
        return mid - static_cast<int>(
                         std::clamp(v * yPerUnit, -kStripHeight / 2.0 + 1, kStripHeight / 2.0 - 1));
    };
    const Yuv pens[3] = {kRed, kGreen, kLightBlue};
    const auto& s = *m.samples;
    for (size_t i = 1; i < s.size(); ++i) {
        // Samples are assumed to be ordered by Index. A segment is skipped only when it lies
        // wholly outside the window, with a frame of slack, so lines crossing the edge are still
        // drawn and clipped.
        if (s[i].Index < m.frame - span - 1 || s[i - 1].Index > m.frame + span + 1) continue;
        const int x0 = xOf(s[i - 1].Index), x1 = xOf(s[i].Index);
        const int16_t a[3] = {s[i - 1].X, s[i - 1].Y, static_cast<int16_t>(s[i - 1].Z - 512)};
        const int16_t b[3] = {s[i].X, s[i].Y, static_cast<int16_t>(s[i].Z - 512)};
        for (int axis = 0; axis < 3; ++axis)
            Line(p, x0, yOf(a[axis]), x1, yOf(b[axis]), pens[axis]);
    }
    // The vertical cursor marks the current moment at the centre of the strip.
    Line(p, p.width / 2, top, p.width / 2, top + kStripHeight - 1, kCursor);
}

void ExportOverlay::DrawInset(YuvPlanes& p, const OverlayMoment& m) {
    if (m_track.empty()) return;
    const int x0 = p.width - kMargin - kInsetWidth, y0 = kMargin;
    Shade(p, x0, y0, kInsetWidth, kInsetHeight);
    double minLat = m_track[0].first, maxLat = minLat, minLon = m_track[0].second, maxLon = minLon;
    for (const auto& [lat, lon] : m_track) {
        minLat = std::min(minLat, lat);
        maxLat = std::max(maxLat, lat);
        minLon = std::min(minLon, lon);
        maxLon = std::max(maxLon, lon);
    }
    // Equal metres in both directions: a degree of longitude shrinks with
    // the cosine of the latitude.
    const double lonScale = std::cos((minLat + maxLat) / 2 * M_PI / 180.0);
    // The floor of 1e-6 avoids dividing by zero when the track is a single point or runs straight
    // north-south or east-west.
    const double w = std::max((maxLon - minLon) * lonScale, 1e-6);
    const double h = std::max(maxLat - minLat, 1e-6);
    const int pad = 10;
    // One scale serves both axes, chosen so the track's longer side fits inside the inset less 10
    // pixels of padding. The track is centred on the inset's middle.
    const double scale = std::min((kInsetWidth - 2 * pad) / w, (kInsetHeight - 2 * pad) / h);
    const double cx = x0 + kInsetWidth / 2.0, cy = y0 + kInsetHeight / 2.0;
    auto project = [&](double lat, double lon) {
        return std::pair<int, int>{
            static_cast<int>(cx + ((lon - (minLon + maxLon) / 2) * lonScale) * scale),
            static_cast<int>(cy - (lat - (minLat + maxLat) / 2) * scale)};
    };
    for (size_t i = 1; i < m_track.size(); ++i) {
        const auto a = project(m_track[i - 1].first, m_track[i - 1].second);
        const auto b = project(m_track[i].first, m_track[i].second);
        Line(p, a.first, a.second, b.first, b.second, kWhite);
    }
    if (!m.fix) return;
    const auto at = project(m.latitude, m.longitude);
    // The current position is drawn as a filled red disc of radius 3, made of the offsets within
    // the circle dx² + dy² ≤ 9.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (dx * dx + dy * dy <= 9) Put(p, at.first + dx, at.second + dy, kRed);
}

}  // namespace zr
