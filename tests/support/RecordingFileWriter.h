#pragma once
// Writes small recordings in the PC form for tests: an AVI file with MJPEG
// frames (tiny stand-in JPEG bytes that carry the frame number), one IMA
// ADPCM audio chunk per second, an index, and the vendor chunks after the
// RIFF chunk. Each second is one audio chunk followed by its frames.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zr::test {

struct RecordingSpec {
    uint32_t fps = 10;
    uint32_t seconds = 3;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t handler = 0x47504A4D;                         // "MJPG"
    std::array<uint8_t, 6> startTime{21, 5, 1, 10, 0, 0};  // 2021-05-01 10:00:00
    uint16_t groupKey = 0;
    uint8_t resolutionCode = 2;
    uint32_t headerBytes = 36;  // 0: no "zrh1"; 32: the old format
    uint32_t headerFrames = 0;  // the "zrh1" frame count; 0: the frames written
    bool audio = true;
    bool withIndex = true;  // false: no "idx1" (a power loss before the recorder wrote it)
    uint32_t audioChunkBytes = 4096;
    // Each video frame padded to at least this many bytes (0: small stand-ins).
    uint32_t frameBytes = 0;
    // Seconds whose audio chunk carries a user-data record ("USR1").
    std::vector<uint32_t> userDataSeconds;
    // GPS records to append as "gps1" (32 bytes each).
    std::vector<std::array<uint8_t, 32>> gps;
};

class RecordingFileWriter {
  public:
    static bool Write(const std::string& path, const RecordingSpec& spec);
    // Frame number carried in a stand-in frame's bytes (-1 when not one).
    static int32_t FrameNumberOf(const uint8_t* data, int32_t size);
};

}  // namespace zr::test
