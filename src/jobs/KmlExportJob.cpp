/*
 * Builds the KML text of a track export as CR LF lines. BeginDocument opens a placemark with the
 * escaped name as both name and description, an icon style from m_iconHref, a line string and an
 * open <coordinates> element. AddPoint adds one coordinate line per point, and EndDocument closes
 * the elements the start opened, innermost first.
 */
#include "jobs/KmlExportJob.h"

namespace zr {
namespace {

constexpr const char* kLineEnd = "\r\n";

void Line(std::string& out, const std::string& text) {
    out += text;
    out += kLineEnd;
}

}  // namespace

std::string KmlExportJob::CoordinateLine(double longitude, double latitude) {
    // Longitude comes before latitude, as KML orders them, and the altitude is fixed at 30.
    return FixedSix(longitude) + "," + FixedSix(latitude) + ",30";
}

void KmlExportJob::BeginDocument(std::string& out, const std::string& name) {
    // Escaped once and used for both <name> and <description>.
    const std::string escaped = XmlEscape(name);
    Line(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    Line(out, "<kml xmlns='http://www.opengis.net/kml/2.2'>");
    Line(out, "<Document>");
    Line(out, "<Folder>");
    Line(out, "<Placemark>");
    Line(out, "<visibility>1</visibility>");
    Line(out, "<name>" + escaped + "</name>");
    Line(out, "<description>" + escaped + "</description>");
    Line(out, "<Style>");
    Line(out, "<IconStyle>");
    Line(out, "<Icon>");
    Line(out, "<href>" + XmlEscape(m_iconHref) + "</href>");
    Line(out, "<w>48</w>");
    Line(out, "<h>48</h>");
    Line(out, "</Icon>");
    Line(out, "</IconStyle>");
    Line(out, "<geomScale>10</geomScale>");
    Line(out, "<geomColor>ff0045ff</geomColor>");
    Line(out, "</Style>");
    Line(out, "<LineString>");
    Line(out, "<coordinates>");
}

void KmlExportJob::AddPoint(std::string& out, const TrackPoint& point) {
    // Writes every point it is given, with no range check of its own.
    Line(out, CoordinateLine(point.Longitude, point.Latitude));
}

void KmlExportJob::EndDocument(std::string& out) {
    Line(out, "</coordinates>");
    Line(out, "</LineString>");
    Line(out, "</Placemark>");
    Line(out, "</Folder>");
    Line(out, "</Document>");
    Line(out, "</kml>");
}

}  // namespace zr
