#pragma once
// Produces a recording's content second by second as the recorder stores
// it: the second's frames (MJPEG, recorder form), then its sound chunk (IMA
// ADPCM), and on some seconds a "USR1" user-data block behind the sound.
#include <cstdint>
#include <vector>

#include "sim/FramePainter.h"
#include "sim/MjpegFrameEncoder.h"
#include "sim/RecordingPlan.h"
#include "sim/SoundGenerator.h"

namespace zr::sim {

struct RecordedSecond {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> audio;
    std::vector<uint8_t> userBlock;  // "USR1", uint16 length, bytes; or empty
};

class RecordingSource {
  public:
    explicit RecordingSource(const RecordingPlan& plan);

    bool Open();
    // Frames second x fps .. second x fps + count - 1 (count defaults to a
    // whole second), the sound and the user data of that second.
    bool Second(uint32_t second, RecordedSecond& out, uint32_t frameCount = 0);
    bool EncodeFrame(uint32_t frameNumber, std::vector<uint8_t>& out);

    // The user-data block stored behind the sound of `second`, or empty.
    static std::vector<uint8_t> UserBlock(uint32_t second, uint32_t seed);

  private:
    RecordingPlan m_plan;
    FramePainter m_painter;
    MjpegFrameEncoder m_encoder;
    SoundGenerator m_sound;
};

}  // namespace zr::sim
