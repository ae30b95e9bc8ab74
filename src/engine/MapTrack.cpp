/*
 * Builds one clip's map track. Build concatenates the points of each usable recording and makes
 * each frame number count over the whole clip by adding the frame counts of the recordings before
 * it. FilterOutliers then drops points without a fix and isolated jumps, and Build counts the kept
 * points before the current recording. Flat serialises the points for the page, and Nearest and
 * PointsAtFrames map a click or frames to point indices. Span, JpgNum and Locate convert between
 * catalogue indices, recording positions and track frames using frame counts alone.
 */
#include "engine/MapTrack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zr {

namespace {

// Whether `neighbour` speaks against `point`: close in frames and away in
// latitude or longitude. A missing neighbour speaks for it.
bool Disagrees(const MapTrackPoint& point, const MapTrackPoint* neighbour) {
    if (!neighbour) return false;
    // The larger frame minus the smaller, so the unsigned difference cannot wrap.
    const uint32_t gap = point.Frame > neighbour->Frame ? point.Frame - neighbour->Frame
                                                        : neighbour->Frame - point.Frame;
    // With kNeighbourFrames 300, frames 1000 and 1299 are close, and 1000 and 1300 are not.
    if (gap >= MapTrack::kNeighbourFrames) return false;
    return std::fabs(point.Latitude - neighbour->Latitude) > MapTrack::kOutlierDegrees ||
           std::fabs(point.Longitude - neighbour->Longitude) > MapTrack::kOutlierDegrees;
}

}  // namespace

bool MapTrack::Usable(const std::vector<GPSPoint>& points) {
    if (points.empty()) return false;
    const GPSPoint& p = points.front();
    // Only the first point is checked; later out-of-range points of a usable recording still join.
    return p.Latitude >= -90 && p.Latitude <= 90 && p.Longitude >= -180 && p.Longitude <= 180;
}

void MapTrack::FilterOutliers(std::vector<MapTrackPoint>& points) {
    size_t i = 1;
    while (i < points.size()) {
        const MapTrackPoint* previous = &points[i - 1];
        const MapTrackPoint* next = i + 1 < points.size() ? &points[i + 1] : nullptr;
        // previous is the last point kept, not the last point read. The last point has no next
        // neighbour and so is never stray. For example, latitudes 0.00, 0.05 and 0.00 at frames 0,
        // 10 and 20 drop the middle point.
        const bool stray = Disagrees(points[i], previous) && Disagrees(points[i], next);
        if (!points[i].Valid || stray) {
            // The next point moves into this position and is examined with
            // the same previous neighbour.
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

MapTrack MapTrack::Build(const std::vector<MapTrackRecording>& recordings, int recMidindx) {
    MapTrack track;
    track.m_recMidindx = recMidindx;
    uint32_t framesBefore = 0;
    for (size_t r = 0; r < recordings.size(); ++r) {
        const MapTrackRecording& rec = recordings[r];
        if (Usable(rec.Points)) {
            for (const GPSPoint& p : rec.Points) {
                MapTrackPoint t;
                t.Latitude = p.Latitude;
                t.Longitude = p.Longitude;
                // With recordings of 1800 and 1500 frames, frame 20 of the second recording
                // becomes 1820.
                t.Frame = framesBefore + static_cast<uint32_t>(p.FrameNumber);
                t.Recording = static_cast<int32_t>(r);
                t.Valid = p.Valid != 0;
                track.m_points.push_back(t);
            }
        }
        // This runs for unusable recordings too, so the frame numbers of later recordings stay
        // aligned with the clip.
        framesBefore += rec.Frames;
    }
    FilterOutliers(track.m_points);
    for (const MapTrackPoint& p : track.m_points)
        if (p.Recording < recMidindx - 1) ++track.m_pointsBefore;
    return track;
}

std::vector<double> MapTrack::Flat() const {
    std::vector<double> out;
    // Three values per point plus the optional trailing count.
    out.reserve(m_points.size() * 3 + 1);
    for (const MapTrackPoint& p : m_points) {
        out.push_back(p.Latitude);
        out.push_back(p.Longitude);
        out.push_back(static_cast<double>(p.Frame));
    }
    if (HasTrailingCount()) out.push_back(static_cast<double>(m_pointsBefore));
    return out;
}

int MapTrack::Nearest(double latitude, double longitude) const {
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Degrees of longitude shrink towards the poles; good enough for picking
    // the point under a click.
    const double lngScale = std::cos(latitude * M_PI / 180.0);
    for (size_t i = 0; i < m_points.size(); ++i) {
        const MapTrackPoint& p = m_points[i];
        if (p.Latitude == 0 || p.Longitude == 0) continue;
        const double dy = p.Latitude - latitude;
        const double dx = (p.Longitude - longitude) * lngScale;
        // The squared distance is enough for comparing. Because the test is strict, the lowest
        // index wins a tie.
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::vector<int> MapTrack::PointsAtFrames(const std::vector<uint32_t>& frames) const {
    std::vector<int> out;
    for (uint32_t frame : frames) {
        int found = -1;
        for (size_t i = 0; i < m_points.size(); ++i) {
            const MapTrackPoint& p = m_points[i];
            if (p.Latitude == 0 || p.Longitude == 0) continue;
            // This relies on frames rising along the track. For drawn frames 10, 20 and 30, asking
            // for 25 gives 20, 20 gives 20, 5 gives 10 and 40 gives 30.
            if (found >= 0 && p.Frame > frame) break;
            found = static_cast<int>(i);
            if (p.Frame >= frame) break;
        }
        // Frames mapping to the same point add it once, so the output can be shorter than frames.
        if (found >= 0 && std::find(out.begin(), out.end(), found) == out.end())
            out.push_back(found);
    }
    return out;
}

MapTrackSpan MapTrack::Span(const std::vector<int32_t>& clipOfRecord, int current) {
    MapTrackSpan span;
    if (current < 0 || current >= static_cast<int>(clipOfRecord.size())) return span;
    const int32_t clip = clipOfRecord[static_cast<size_t>(current)];
    for (size_t i = 0; i < clipOfRecord.size(); ++i) {
        // Matches need not be adjacent: First is the lowest matching index, and Count counts every
        // match.
        if (clipOfRecord[i] != clip) continue;
        if (span.First < 0) span.First = static_cast<int32_t>(i);
        ++span.Count;
    }
    return span;
}

uint32_t MapTrack::JpgNum(const std::vector<uint32_t>& frameCounts, int recMidindx, int32_t frame) {
    uint32_t sum = 0;
    // Sums the first recMidindx−1 counts. For counts {1800, 1500, 900}, recMidindx 3 and frame 70,
    // the result is 3300 + 70 = 3370.
    for (int i = 0; i < recMidindx - 1 && i < static_cast<int>(frameCounts.size()); ++i)
        sum += frameCounts[static_cast<size_t>(i)];
    return sum + (static_cast<uint32_t>(frame) & 0xFFFFu);
}

MapTrackPosition MapTrack::Locate(const std::vector<uint32_t>& frameCounts, uint32_t trackFrame) {
    MapTrackPosition pos;
    uint32_t before = 0;
    for (size_t i = 0; i < frameCounts.size(); ++i) {
        pos.Recording = static_cast<int32_t>(i);
        // This is computed before the test. For counts {1800, 1500}, track frame 2000 gives
        // recording 1, frame 200.
        pos.Frame = static_cast<int32_t>(trackFrame - before);
        if (trackFrame < before + frameCounts[i]) return pos;
        before += frameCounts[i];
    }
    // Past the end: the last frame of the last recording.
    if (pos.Recording >= 0)
        pos.Frame = frameCounts.back() > 0 ? static_cast<int32_t>(frameCounts.back() - 1) : 0;
    return pos;
}

}  // namespace zr
