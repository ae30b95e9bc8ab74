#pragma once
// What the simulated recorder records into one slot or file: picture kind,
// length, start time, group, lock state, sound rate, and whether the power
// fails before the recording is closed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zr::sim {

enum class PictureKind {
    Hd720,           // 1280x720, 30 fps
    TwoChannel,      // two cameras side by side, 1280x480, 30 fps
    HalfHeightNtsc,  // 720x240, 30 fps
    HalfHeightPal,   // 720x288, 25 fps
};

struct RecordingPlan {
    PictureKind kind = PictureKind::Hd720;
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t fps = 30;
    uint32_t seconds = 10;
    // Local start time: year - 2000, month 1..12, day, hour, minute, second.
    std::array<uint8_t, 6> startTime{24, 3, 15, 8, 30, 0};
    uint8_t groupKey = 1;
    uint8_t lockFlags = 0;       // lock-map status byte (0x02 or 0x08 = locked)
    uint32_t audioRate = 16160;  // samples per second, mono IMA ADPCM
    bool powerLoss = false;      // no index, total frames 0, last frame cut short
    bool hardBraking = false;    // G-sensor event (and a speed drop) in the middle
    uint32_t driveSecond = 0;    // seconds of the drive before this recording (GPS track)
    uint32_t driveSeed = 0;      // where the drive starts: the same for a clip's recordings
    uint32_t seed = 1;
    int jpegQuality = 12;  // fixed quantiser of the MJPEG encoder

    // A plan with the size and frame rate of the kind.
    static RecordingPlan ForKind(PictureKind kind);
    // `count` recordings of `seconds` each, a minute apart, `perGroup` to a
    // group key (from 1): a card's worth of short recordings.
    static std::vector<RecordingPlan> Series(PictureKind kind, int count, uint32_t seconds,
                                             int perGroup);
    // Start time `seconds` later (calendar carried through).
    static std::array<uint8_t, 6> AddSeconds(const std::array<uint8_t, 6>& time, uint32_t seconds);
    // Audio bytes of one second: whole 256-byte ADPCM blocks.
    uint32_t AudioChunkBytes() const;
    uint32_t TotalFramesPlanned() const { return seconds * fps; }
    static const char* KindName(PictureKind kind);
};

}  // namespace zr::sim
