/*
 * Keeps a cursor into one recording's GPS points as frames are presented. ForFrame only moves the
 * cursor forward, taking each point up to the frame; AfterSeek rescans from the start after a
 * jump. Both record m_lastFrame, which lets AfterSeek skip a seek to the frame just presented.
 * Reset loads a new recording's points before any lookups.
 */
#include "container/GpsFrameLookup.h"

namespace zr {

void GpsFrameLookup::Reset(std::vector<GPSPoint> points) {
    m_points = std::move(points);
    m_cursor = 0;
    // With -1 here, the first AfterSeek after a reset does its work for any non-negative frame.
    m_lastFrame = -1;
}

void GpsFrameLookup::Take(const GPSPoint& point, GpsFrameState& state) {
    if (!point.Valid) {
        state.State = GpsFrameState::kNoFix;
        return;
    }
    state.State = GpsFrameState::kFix;
    state.Latitude = point.Latitude;
    state.Longitude = point.Longitude;
    state.Speed = point.Speed;
    state.Direction = point.Direction;
}

GpsFrameState GpsFrameLookup::ForFrame(int32_t frameNumber) {
    GpsFrameState state;
    m_lastFrame = frameNumber;
    if (m_points.empty()) {
        state.State = GpsFrameState::kNoFix;
        return state;
    }
    // Before the cursor's point the view keeps what it shows.
    if (frameNumber < m_points[m_cursor].FrameNumber) return state;
    // The cursor ends one past the last point taken. With points at 0, 30 and 60, ForFrame(45)
    // takes point 30 and leaves the cursor on 60, so ForFrame(50) returns kUnchanged.
    for (;;) {
        const GPSPoint& point = m_points[m_cursor];
        Take(point, state);
        if (m_cursor + 1 == m_points.size()) {
            // The sum is widened to int64 so it cannot overflow. With the last point at frame 100,
            // frame 160 keeps the fix and frame 161 has none.
            if (int64_t{frameNumber} > int64_t{point.FrameNumber} + kStaleFrames)
                state.State = GpsFrameState::kNoFix;
            return state;
        }
        ++m_cursor;
        if (frameNumber < m_points[m_cursor].FrameNumber) return state;
    }
}

bool GpsFrameLookup::AfterSeek(int32_t frameNumber, GpsFrameState& state) {
    if (frameNumber == m_lastFrame) return false;
    m_lastFrame = frameNumber;
    state = GpsFrameState{};
    if (m_points.empty()) {
        state.State = GpsFrameState::kNoFix;  // recordings without GPS carry no fix
        return true;
    }
    // If no point lies at or after the frame, the last point is used.
    m_cursor = m_points.size() - 1;
    // Unlike ForFrame, this picks the first point at or after the frame: with points 0, 30 and 60,
    // a seek to 45 shows point 60.
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (m_points[i].FrameNumber >= frameNumber) {
            m_cursor = i;
            break;
        }
    }
    const GPSPoint& point = m_points[m_cursor];
    Take(point, state);
    // Staleness can only apply when the chosen point is the last one.
    if (m_cursor + 1 == m_points.size() &&
        int64_t{frameNumber} > int64_t{point.FrameNumber} + kStaleFrames)
        state.State = GpsFrameState::kNoFix;
    return true;
}

}  // namespace zr
