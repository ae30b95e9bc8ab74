#pragma once
// GPX by group: one GPX 1.1 document "<path>.gpx" per job entry with one
// track, one track segment per recording and one point per valid fix: its
// time from the fix's date and time (taken as UTC, as GPS receivers give
// it), speed (m/s) and course in the Garmin track-point extension that map
// programs and gpsbabel read.
#include "jobs/TrackExportJob.h"

namespace zr {

// Not a request of the recorder's software; beside the KML job's code.
constexpr int32_t AVI_EVENT_GPX_BY_GROUP = 11;

class GpxExportJob : public TrackExportJob {
  public:
    using TrackExportJob::TrackExportJob;

    int32_t EventCode() const override { return AVI_EVENT_GPX_BY_GROUP; }
    const char* EventName() const override { return "AVI_EVENT_GPX_BY_GROUP"; }

    // The <trkpt> element of one point (one line, no line end).
    static std::string PointElement(const TrackPoint& point);
    // The document up to the track's name, and its end after the segments.
    static std::string DocumentStart(const std::string& name);
    static std::string DocumentEnd() { return "</trk>\n</gpx>\n"; }
    // Whether a point is a place GPX readers take.
    static bool OnEarth(const TrackPoint& point);

  protected:
    const char* Extension() const override { return ".gpx"; }
    const char* TraceName() const override { return "CSourceBoxCtx::GPXByGroup"; }
    void BeginDocument(std::string& out, const std::string& name) override;
    void BeginRecording(std::string& out) override;
    void AddPoint(std::string& out, const TrackPoint& point) override;
    void EndRecording(std::string& out) override;
    void EndDocument(std::string& out) override;
};

}  // namespace zr
