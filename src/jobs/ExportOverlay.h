#pragma once
// What an exported video shows burned into its pictures: the date stamp as
// the player draws it, the speed and position in the same lettering, a strip
// with the G-sensor curves around the moment, and a small inset with the
// track of the range and the car's place on it (drawn plainly, no map tiles).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "container/GSensorRecord.h"
#include "present/COverlayController.h"
#include "present/CTextRenderer.h"

namespace zr {

enum ExportOverlayFlag : uint32_t {
    kOverlayStamp = 1,
    kOverlaySpeed = 2,
    kOverlayGps = 4,
    kOverlayGSensor = 8,
    kOverlayMap = 16,
};

// What one picture's overlay shows.
struct OverlayMoment {
    int64_t time = 0;  // local time, seconds since 1970
    bool fix = false;
    double latitude = 0;
    double longitude = 0;
    double speedKmh = 0;
    const std::vector<GSensorValue>* samples = nullptr;  // of the picture's recording
    int frame = 0;                                       // within the recording
    int fps = 30;
};

class ExportOverlay {
  public:
    // The strip's height and the inset's size, in output pixels.
    static constexpr int kStripHeight = 64;
    static constexpr int kInsetWidth = 200;
    static constexpr int kInsetHeight = 150;
    static constexpr int kMargin = 16;
    // Seconds of G-sensor curves either side of the moment.
    static constexpr double kStripSeconds = 5.0;

    explicit ExportOverlay(uint32_t flags) : m_flags(flags) {}

    // The track the inset draws: (latitude, longitude) of the whole range.
    void SetTrack(std::vector<std::pair<double, double>> track) { m_track = std::move(track); }
    // Draws everything the flags ask for; false when the text can't render
    // (no font).
    bool Draw(YuvPlanes& planes, const OverlayMoment& moment);

    // "%Y/%m/%d  %H:%M:%S", as the player's stamp.
    static std::string StampText(int64_t time) { return COverlayController::DisplayStamp(time); }
    // Where the stamp goes on a picture of that size (the player's place).
    static std::pair<int, int> StampPosition(int width, int height) {
        return {width - 300, height - 17};
    }
    // "52 km/h", "25.0391 N  121.5083 E"; "-" without a fix.
    static std::string SpeedText(const OverlayMoment& moment);
    static std::string PositionText(const OverlayMoment& moment);

  private:
    void DrawStrip(YuvPlanes& planes, const OverlayMoment& moment);
    void DrawInset(YuvPlanes& planes, const OverlayMoment& moment);

    uint32_t m_flags;
    std::vector<std::pair<double, double>> m_track;
    CTextRenderer m_renderer;
};

}  // namespace zr
