#pragma once
// The GPS track of one clip as the map page draws it: the usable points of
// the clip's recordings in order, frame numbers counted over the whole clip,
// stray fixes filtered out, and the page's positions (current recording,
// current frame, nearest point to a click). No window or page code here.
#include <cstdint>
#include <vector>

#include "container/GpsRecord.h"

namespace zr {

struct MapTrackPoint {
    double Latitude = 0;
    double Longitude = 0;
    uint32_t Frame = 0;     // counted over the whole track
    int32_t Recording = 0;  // 0-based position of its recording in the track
    bool Valid = true;
};

// One recording of the track: its GPS points and its frame count.
struct MapTrackRecording {
    std::vector<GPSPoint> Points;
    uint32_t Frames = 0;
};

// Where a frame counted over the track lies: the recording's position in
// the track (0-based) and the frame within it.
struct MapTrackPosition {
    int32_t Recording = -1;
    int32_t Frame = 0;
};

// The recordings of the current one's clip: first catalogue index and count.
struct MapTrackSpan {
    int32_t First = -1;
    int32_t Count = 0;
};

class MapTrack {
  public:
    // A fix this far (degrees) from both close neighbours is a stray one.
    static constexpr double kOutlierDegrees = 0.02;
    // Neighbours this many frames away or more say nothing about a point.
    static constexpr uint32_t kNeighbourFrames = 300;

    // The track of `recordings` (in track order). `recMidindx` is the current
    // recording's position in the track, counted from 1; when positive the
    // flat array ends with the number of points before that recording.
    static MapTrack Build(const std::vector<MapTrackRecording>& recordings, int recMidindx);

    // Whether a recording's points may join the track: its first point lies
    // on the earth (latitude within +-90, longitude within +-180).
    static bool Usable(const std::vector<GPSPoint>& points);
    // Drops points without a fix and stray fixes; the first point stays.
    static void FilterOutliers(std::vector<MapTrackPoint>& points);

    // The clip of catalogue entry `current` (0-based) in `clipOfRecord`.
    static MapTrackSpan Span(const std::vector<int32_t>& clipOfRecord, int current);
    // The current recording's position in the track, counted from 1.
    static int RecMidIndex(int currentOneBased, int first) { return currentOneBased - first; }
    // The frame over the whole track: the frame counts of the recordings
    // before position `recMidindx` (from 1) plus the low 16 bits of `frame`.
    static uint32_t JpgNum(const std::vector<uint32_t>& frameCounts, int recMidindx, int32_t frame);
    // The recording and frame of a frame counted over the track; Recording
    // is -1 for an empty track.
    static MapTrackPosition Locate(const std::vector<uint32_t>& frameCounts, uint32_t trackFrame);

    const std::vector<MapTrackPoint>& Points() const { return m_points; }
    bool HasTrailingCount() const { return m_recMidindx > 0; }
    // Points of the recordings before the current one.
    uint32_t PointsBefore() const { return m_pointsBefore; }
    // The array the page receives: latitude, longitude, frame per point, then
    // the trailing count when HasTrailingCount(). The frame numbers and the
    // count are whole numbers (unsigned 32-bit on the page's side).
    std::vector<double> Flat() const;
    // Index of the drawn point nearest to (lat, lng), -1 when none is drawn
    // (points at latitude or longitude 0 are not drawn).
    int Nearest(double latitude, double longitude) const;

    // For each frame counted over the track, the drawn point at or last
    // before it (the first drawn point for a frame before all); each point
    // once, in the order of `frames`.
    std::vector<int> PointsAtFrames(const std::vector<uint32_t>& frames) const;

  private:
    std::vector<MapTrackPoint> m_points;
    int m_recMidindx = 0;
    uint32_t m_pointsBefore = 0;
};

}  // namespace zr
