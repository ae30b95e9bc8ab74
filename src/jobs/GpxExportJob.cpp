/*
 * Writes the GPX text for a track export. DocumentStart opens the document with the escaped track
 * name, BeginRecording and EndRecording wrap each recording in a <trkseg>, and DocumentEnd closes
 * the track. AddPoint writes one <trkpt> line per point with latitude within ±90 and longitude
 * within ±180. Each point carries its time when it has one, plus speed and course inside a
 * track-point extension.
 */
#include "jobs/GpxExportJob.h"

#include <cstdio>

namespace zr {
namespace {

// Divisor from km/h to m/s: a SpeedKmh of 36 is written as 10.000000 in <gpxtpx:speed>.
constexpr double kKmhPerMetrePerSecond = 3.6;

// t holds the year since 2000, then month, day, hour, minute and second, written as an ISO 8601
// UTC time ending in Z.
std::string IsoTime(const uint8_t* t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", 2000 + t[0], t[1], t[2],
                  t[3], t[4], t[5]);
    return text;
}

}  // namespace

std::string GpxExportJob::PointElement(const TrackPoint& p) {
    std::string out =
        "<trkpt lat=\"" + FixedSix(p.Latitude) + "\" lon=\"" + FixedSix(p.Longitude) + "\">";
    if (p.HasTime()) out += "<time>" + IsoTime(p.DateTime) + "</time>";
    // Course is only known as a heading of 0 up to 359 degrees.
    const bool course = p.Direction >= 0 && p.Direction < 360;
    out += "<extensions><gpxtpx:TrackPointExtension>";
    out += "<gpxtpx:speed>" + FixedSix(p.SpeedKmh / kKmhPerMetrePerSecond) + "</gpxtpx:speed>";
    if (course) out += "<gpxtpx:course>" + FixedSix(p.Direction) + "</gpxtpx:course>";
    out += "</gpxtpx:TrackPointExtension></extensions></trkpt>";
    return out;
}

std::string GpxExportJob::DocumentStart(const std::string& name) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out +=
        "<gpx version=\"1.1\" creator=\"ZURIZO Player\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n";
    out += "<trk>\n<name>" + XmlEscape(name) + "</name>\n";
    return out;
}

void GpxExportJob::BeginDocument(std::string& out, const std::string& name) {
    out += DocumentStart(name);
}

bool GpxExportJob::OnEarth(const TrackPoint& p) {
    // Both bounds are inclusive, so latitude 90 and longitude -180 pass while 90.000001 does not.
    return p.Latitude >= -90 && p.Latitude <= 90 && p.Longitude >= -180 && p.Longitude <= 180;
}

void GpxExportJob::BeginRecording(std::string& out) {
    out += "<trkseg>\n";
}

void GpxExportJob::AddPoint(std::string& out, const TrackPoint& p) {
    // Outside these ranges a position is not a place; GPX readers refuse it.
    if (!OnEarth(p)) return;
    out += PointElement(p);
    out += '\n';
}

void GpxExportJob::EndRecording(std::string& out) {
    out += "</trkseg>\n";
}

void GpxExportJob::EndDocument(std::string& out) {
    out += DocumentEnd();
}

}  // namespace zr
