#pragma once
// What an MP4 export takes: a stretch of a clip as frame ranges of its
// recordings, the output file, and how the pictures are made.
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/ExportOverlay.h"

namespace zr {

// Frames firstFrame .. endFrame - 1 of catalogue entry `index`.
struct ExportPiece {
    int32_t index = 0;
    uint32_t firstFrame = 0;
    uint32_t endFrame = 0;
};

struct ExportRequest {
    static constexpr uint32_t kDefaultOverlays = kOverlayStamp | kOverlaySpeed | kOverlayGps;
    static constexpr int32_t kMaxSpeedup = 100;

    std::vector<ExportPiece> pieces;  // in time order
    std::string outPath;              // the MP4
    int32_t channel = 0;              // two-channel pictures: 0 both, 1 left, 2 right
    uint32_t overlays = kDefaultOverlays;
    int32_t speedup = 1;  // above 1: a timelapse of every n-th picture, without sound
    bool gpx = false;     // the track of the range beside the MP4
    bool srt = false;     // subtitles with time, speed and position beside it
    const char* preset = "veryfast";

    // The MP4's path with another extension (".gpx", ".srt").
    static std::string SidePath(const std::string& mp4, const char* extension);
};

}  // namespace zr
