#pragma once
// FFmpeg's Motion-JPEG encoder set up like the recorder's: full-range YUV
// 4:2:2, a fixed quantiser and the standard Huffman tables (so that frames
// stripped of their tables decode with the default ones).
#include <cstdint>
#include <vector>

#include "sim/FramePainter.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace zr::sim {

class MjpegFrameEncoder {
  public:
    MjpegFrameEncoder() = default;
    ~MjpegFrameEncoder();
    MjpegFrameEncoder(const MjpegFrameEncoder&) = delete;
    MjpegFrameEncoder& operator=(const MjpegFrameEncoder&) = delete;

    // quantiser: 1 (best) .. 31.
    bool Open(int width, int height, int fps, int quantiser);
    void Close();

    // The picture to paint before each Encode (made writable first).
    PicturePlanes Picture();
    // Encodes the picture as an intra frame in the recorder's form.
    bool Encode(std::vector<uint8_t>& out);

  private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
};

}  // namespace zr::sim
