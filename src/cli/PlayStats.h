#pragma once
// What a headless play measures: frames presented, late and dropped, decode
// times, and the offset between each second's flash frame (as shown) and its
// click (as handed to the sound output) on the simulator's recordings.
// Filled on the playback and audio threads, read on the command's thread.
#include <cstdint>
#include <mutex>
#include <vector>

#include "present/AudioDevice.h"
#include "present/CVideoCtx.h"

namespace zr::cli {

struct PlayStats {
    std::mutex mutex;
    std::vector<double> decodeMs;
    int presented = 0;
    int late = 0;
    int dropped = 0;
    int lastFrame = -1;
    double baseMs = 0;
    int baseFrame = 0;
    double frameMs = 1000.0 / 30;
    bool inFlash = false;
    // The picture shown when a recording is opened stands still until play
    // starts: flashes count from then on.
    bool playing = false;
    bool startSchedule = false;
    std::vector<double> flashMs;
    std::vector<double> clickMs;

    // Milliseconds of the steady clock the flashes and clicks are timed on.
    static double NowMs();

    void OnFrame(const CVideoCtx::FrameReport& r);
    void OnSound(const uint8_t* data, uint32_t bytes, const AudioBufferFormat& f, double startMs);
    // Flash minus nearest click, for every flash with a click near it.
    std::vector<double> Offsets();
    // The offsets of the flashes from `sinceMs` on; forgets every flash,
    // click and decode time so far, so the next call starts afresh.
    std::vector<double> TakeOffsets(double sinceMs);
};

}  // namespace zr::cli
