#pragma once
// KML by group: one KML 2.2 document "<path>.kml" per job entry, the group's
// valid fixes as the coordinates of one line string (longitude, latitude,
// six decimals, altitude 30). Lines end in CR LF, as the recorder's own
// software writes them.
#include <string>

#include "jobs/TrackExportJob.h"

namespace zr {

class KmlExportJob : public TrackExportJob {
  public:
    // A 48 x 48 icon the map programs fetch for the placemark.
    static constexpr const char* kDefaultIconHref =
        "https://maps.google.com/mapfiles/kml/shapes/cabs.png";

    using TrackExportJob::TrackExportJob;

    int32_t EventCode() const override { return AVI_EVENT_KML_BY_GROUP; }
    const char* EventName() const override { return "AVI_EVENT_KML_BY_GROUP"; }

    // The icon address setting; empty restores the default.
    void SetIconHref(const std::string& href) {
        m_iconHref = href.empty() ? kDefaultIconHref : href;
    }
    const std::string& IconHref() const { return m_iconHref; }

    // "<lon>,<lat>,30" for one point.
    static std::string CoordinateLine(double longitude, double latitude);

  protected:
    const char* Extension() const override { return ".kml"; }
    const char* TraceName() const override { return "CSourceBoxCtx::KMLByGroup"; }
    void BeginDocument(std::string& out, const std::string& name) override;
    void AddPoint(std::string& out, const TrackPoint& point) override;
    void EndDocument(std::string& out) override;

  private:
    std::string m_iconHref = kDefaultIconHref;
};

}  // namespace zr
