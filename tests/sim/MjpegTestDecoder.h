/*
 * Decodes one JPEG buffer at a time with FFmpeg's MJPEG decoder and returns its luma plane and
 * mean luma, which the tests use to compare pictures byte for byte and to pick out bright flash
 * frames. The constructor opens one decoder context, and every Decode call reuses it. If that open
 * fails, the context is null and every Decode returns false. Each call sends one packet and takes
 * one frame straight back, so it yields at most one picture.
 */
#pragma once
// Decodes single JPEG frames with FFmpeg's MJPEG decoder, as the player does.
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace zr::sim::test {

struct DecodedPicture {
    int width = 0;
    int height = 0;
    double meanLuma = 0;
    std::vector<uint8_t> luma;  // width x height
};

class MjpegTestDecoder {
  public:
    MjpegTestDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        m_context = avcodec_alloc_context3(codec);
        // A failed open frees the context and nulls it, and Decode checks for that first.
        if (m_context && avcodec_open2(m_context, codec, nullptr) < 0)
            avcodec_free_context(&m_context);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~MjpegTestDecoder() {
        avcodec_free_context(&m_context);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
    }
    MjpegTestDecoder(const MjpegTestDecoder&) = delete;
    MjpegTestDecoder& operator=(const MjpegTestDecoder&) = delete;

    bool Decode(const uint8_t* data, size_t size, DecodedPicture& out) {
        if (!m_context) return false;
        // FFmpeg may read up to AV_INPUT_BUFFER_PADDING_SIZE bytes past a packet's end, so the
        // input is copied into a zero-padded buffer. The packet only borrows this buffer for this
        // call.
        std::vector<uint8_t> padded(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::copy(data, data + size, padded.begin());
        m_packet->data = padded.data();
        m_packet->size = static_cast<int>(size);
        const bool sent = avcodec_send_packet(m_context, m_packet) >= 0;
        // The packet is pointed at nothing again before the local buffer goes out of scope, so no
        // dangling pointer stays in the reused packet.
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (!sent || avcodec_receive_frame(m_context, m_frame) < 0) return false;
        out.width = m_frame->width;
        out.height = m_frame->height;
        out.luma.resize(static_cast<size_t>(out.width) * out.height);
        double sum = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                // Rows are read through linesize, which can be wider than the picture, and packed
                // tightly into luma at width bytes a row.
                const uint8_t v = m_frame->data[0][y * m_frame->linesize[0] + x];
                out.luma[static_cast<size_t>(y) * out.width + x] = v;
                sum += v;
            }
        out.meanLuma = sum / (static_cast<double>(out.width) * out.height);
        // Unref releases the frame's buffers so the same AVFrame can take the next picture.
        av_frame_unref(m_frame);
        return true;
    }

  private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

}  // namespace zr::sim::test
