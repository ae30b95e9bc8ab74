/*
 * Wraps FFmpeg's MJPEG encoder around one reusable frame and packet. Open sets up the context and
 * allocates the frame's buffers, Picture hands out that frame's planes for painting, and Encode
 * sends the frame, takes its packet straight back and rewrites it into the recorder's form. A
 * caller paints the planes from Picture before each Encode. Close frees everything, and Open calls
 * it first so a second Open starts clean.
 */
#include "sim/MjpegFrameEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "platform/Trace.h"
#include "sim/RecorderJpeg.h"

namespace zr::sim {

MjpegFrameEncoder::~MjpegFrameEncoder() {
    Close();
}

void MjpegFrameEncoder::Close() {
    // These free functions take the pointer's address and set it to null, so Close does no harm on
    // an encoder that was never opened or is already closed.
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_pts = 0;
}

bool MjpegFrameEncoder::Open(int width, int height, int fps, int quantiser) {
    Close();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) {
        ZR_TRACE("MjpegFrameEncoder - no MJPEG encoder\n");
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_packet) {
        Close();
        return false;
    }
    m_context->width = width;
    m_context->height = height;
    m_context->pix_fmt = AV_PIX_FMT_YUVJ422P;
    m_context->color_range = AVCOL_RANGE_JPEG;
    m_context->time_base = AVRational{1, fps};
    // QSCALE with global_quality and qmin equal to qmax pins every frame to the one quantiser; for
    // example, quantiser 12 gives a lambda of FF_QP2LAMBDA times 12.
    m_context->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    m_context->global_quality = FF_QP2LAMBDA * quantiser;
    m_context->qmin = m_context->qmax = quantiser;
    // The recorder's frames carry no Huffman tables, so they must have been
    // coded with the standard ones (FFmpeg's default would optimise them).
    av_opt_set(m_context->priv_data, "huffman", "default", 0);
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        ZR_TRACE("MjpegFrameEncoder - open %dx%d failed\n", width, height);
        Close();
        return false;
    }
    m_frame->format = AV_PIX_FMT_YUVJ422P;
    m_frame->width = width;
    m_frame->height = height;
    if (av_frame_get_buffer(m_frame, 0) < 0) {
        Close();
        return false;
    }
    return true;
}

PicturePlanes MjpegFrameEncoder::Picture() {
    PicturePlanes p;
    // Making the frame writable before each paint keeps a buffer the encoder still references from
    // being drawn over. On failure the planes stay null, and EncodeFrame checks for that.
    if (!m_frame || av_frame_make_writable(m_frame) < 0) return p;
    p.y = m_frame->data[0];
    p.u = m_frame->data[1];
    p.v = m_frame->data[2];
    p.yStride = m_frame->linesize[0];
    p.cStride = m_frame->linesize[1];
    p.width = m_frame->width;
    p.height = m_frame->height;
    return p;
}

bool MjpegFrameEncoder::Encode(std::vector<uint8_t>& out) {
    if (!m_context) return false;
    // pts counts frames from 0 since the last Close, in the 1/fps time base set in Open.
    m_frame->pts = m_pts++;
    m_frame->pict_type = AV_PICTURE_TYPE_I;
    if (avcodec_send_frame(m_context, m_frame) < 0) return false;
    // One receive follows each send: the packet for this frame is expected at once, and any error
    // here fails the frame.
    if (avcodec_receive_packet(m_context, m_packet) < 0) return false;
    const bool ok = RecorderJpeg::FromEncoded(m_packet->data, m_packet->size, out);
    av_packet_unref(m_packet);
    if (!ok) ZR_TRACE("MjpegFrameEncoder - unexpected JPEG layout\n");
    return ok;
}

}  // namespace zr::sim
