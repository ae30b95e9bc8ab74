#pragma once
// WGS-84 (GPS) to GCJ-02, the datum that map services inside mainland China
// draw on, by the published approximation. Positions outside China stay.
namespace zr {

struct LatLng {
    double Latitude = 0;
    double Longitude = 0;
};

class GcjConverter {
  public:
    static bool OutsideChina(double latitude, double longitude);
    static LatLng FromWgs84(double latitude, double longitude);
};

}  // namespace zr
