/*
 * Wraps FFmpeg's send/receive codec API for one decoder and one encoder. The decoder goes
 * InitDecoder (context for a codec id), OpenDecoder (opens it and allocates the reused frame and
 * packet), DecodeVideo, CloseDecoder; SetReducedDecode rebuilds it through InitDecoder and reopens
 * it only if it had been open. The encoder follows the same Init, Open, Encode, Close order, and
 * its settings and per-picture step are static so other encoders can share them. FFmpeg's log is
 * routed to the trace by a process-wide callback installed once.
 */
#include "present/FFCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "platform/Trace.h"

namespace zr {
namespace {

const char* LevelName(int level) {
    switch (level) {
        case AV_LOG_PANIC:
            return "AV_LOG_PANIC";
        case AV_LOG_FATAL:
            return "AV_LOG_FATAL";
        case AV_LOG_ERROR:
            return "AV_LOG_ERROR";
        case AV_LOG_WARNING:
            return "AV_LOG_WARNING";
        case AV_LOG_INFO:
            return "AV_LOG_INFO";
        case AV_LOG_VERBOSE:
            return "AV_LOG_VERBOSE";
        case AV_LOG_DEBUG:
            return "AV_LOG_DEBUG";
        default:
            return "AV_LOG_UNKNOWN";
    }
}

void LogToTrace(void* avcl, int level, const char* fmt, va_list args) {
    // Messages above the current level (error, once InstallLogRouting ran) are dropped before any
    // formatting.
    if (level > av_log_get_level()) return;
    char text[512];
    int prefix = 1;
    // prefix 1 asks FFmpeg for its context prefix; the line is cut to the buffer's size.
    av_log_format_line2(avcl, level, fmt, args, text, sizeof text, &prefix);
    const size_t n = std::strlen(text);
    // FFmpeg lines usually end in a newline, dropped so the trace line ends with the text.
    if (n && text[n - 1] == '\n') text[n - 1] = 0;
    ZR_TRACE("FFMpeg - %s: %s ", LevelName(level), text);
}

}  // namespace

FFCodec::FFCodec() = default;

FFCodec::~FFCodec() {
    CloseDecoder();
    CloseEncoder();
}

AVCodecID FFCodec::CodecIdForType(int frameType) {
    if (frameType == kTypeMjpeg) return AV_CODEC_ID_MJPEG;
    if (frameType == kTypeH264) return AV_CODEC_ID_H264;
    return AV_CODEC_ID_NONE;
}

void FFCodec::InstallLogRouting() {
    static std::once_flag once;
    // Level and callback are process-wide settings; call_once applies them once even when callers
    // race.
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(LogToTrace);
    });
}

bool FFCodec::InitDecoder(AVCodecID id) {
    // Frees any earlier decoder, so InitDecoder can also switch codec or rebuild the same one.
    CloseDecoder();
    m_decoder = avcodec_find_decoder(id);
    if (!m_decoder) return false;
    m_decoderCtx = avcodec_alloc_context3(m_decoder);
    if (!m_decoderCtx) return false;
    // Zero size leaves the picture size to the stream.
    m_decoderCtx->width = 0;
    m_decoderCtx->height = 0;
    // One picture out for each packet in: no frame threads, no reordering delay.
    m_decoderCtx->thread_count = 1;
    m_decoderCtx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Keeps a reduction chosen for another codec within this one's limit; e.g. 3 becomes 0 for a
    // decoder whose max_lowres is 0.
    m_lowres = std::min<int>(m_lowres, m_decoder->max_lowres);
    m_decoderCtx->lowres = m_lowres;
    return true;
}

bool FFCodec::SetReducedDecode(int n) {
    if (n == m_lowres) return true;
    // Saved first, because InitDecoder's CloseDecoder clears m_decoder and m_decoderOpen.
    const AVCodec* decoder = m_decoder;
    if (!decoder || n < 0 || n > decoder->max_lowres) return false;
    const bool wasOpen = m_decoderOpen;
    m_lowres = n;
    if (!InitDecoder(decoder->id)) return false;
    return !wasOpen || OpenDecoder();
}

bool FFCodec::OpenDecoder() {
    if (!m_decoderCtx || avcodec_open2(m_decoderCtx, m_decoder, nullptr) < 0) return false;
    m_picture = av_frame_alloc();
    m_packet = av_packet_alloc();
    // The decoder counts as open only when the frame and the packet both exist.
    m_decoderOpen = m_picture && m_packet;
    return m_decoderOpen;
}

AVFrame* FFCodec::DecodeVideo(const uint8_t* data, int size) {
    if (!m_decoderOpen || !data || size <= 0) return nullptr;
    // A packet with its own reference-counted (and padded) buffer: the
    // decoder takes a reference to it instead of copying the bytes again.
    av_packet_unref(m_packet);
    // av_new_packet allocates `size` bytes plus zeroed padding, which is why the caller's input
    // needs none.
    if (av_new_packet(m_packet, size) < 0) return nullptr;
    std::memcpy(m_packet->data, data, static_cast<size_t>(size));
    const int sent = avcodec_send_packet(m_decoderCtx, m_packet);
    av_packet_unref(m_packet);
    // EAGAIN means output is waiting, so receiving is still tried.
    if (sent < 0 && sent != AVERROR(EAGAIN)) return nullptr;
    av_frame_unref(m_picture);
    if (avcodec_receive_frame(m_decoderCtx, m_picture) < 0) return nullptr;
    // A frame without a size is treated as no picture.
    return m_picture->width > 0 && m_picture->height > 0 ? m_picture : nullptr;
}

void FFCodec::CloseDecoder() {
    // These frees accept null and null the pointers, so the destructor can close again after an
    // earlier close.
    av_packet_free(&m_packet);
    av_frame_free(&m_picture);
    avcodec_free_context(&m_decoderCtx);
    m_decoder = nullptr;
    m_decoderOpen = false;
}

bool FFCodec::InitEncoder(int width, int height, AVCodecID id) {
    CloseEncoder();
    m_encoder = avcodec_find_encoder(id);
    if (!m_encoder) return false;
    m_encoderCtx = avcodec_alloc_context3(m_encoder);
    if (!m_encoderCtx) return false;
    SetIntraJpegOptions(m_encoderCtx, width, height, 1);
    return true;
}

void FFCodec::SetIntraJpegOptions(AVCodecContext* c, int width, int height, int quantiser) {
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c->color_range = AVCOL_RANGE_JPEG;
    // 33333/1000000 s per tick, about 1/30 s.
    c->time_base = AVRational{33333, 1000000};
    c->gop_size = 12;
    c->bit_rate = 0;
    c->bits_per_coded_sample = 24;
    // With QSCALE and qmin equal to qmax the quantiser is fixed; global_quality carries it in
    // lambda units.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->qmin = quantiser;
    c->qmax = quantiser;
    c->global_quality = FF_QP2LAMBDA * quantiser;
    c->thread_count = 1;
}

int FFCodec::EncodeIntraPicture(AVCodecContext* c, AVPacket* packet, AVFrame* picture, int64_t pts,
                                uint8_t* out, int capacity) {
    // Forced intra and key, so every packet decodes on its own.
    picture->pict_type = AV_PICTURE_TYPE_I;
    picture->key_frame = 1;
    picture->pts = pts;
    picture->quality = c->global_quality;
    if (avcodec_send_frame(c, picture) < 0 || avcodec_receive_packet(c, packet) < 0) return -1;
    // A packet larger than `capacity` gives -1 and nothing is copied; it is unreferenced either
    // way.
    const int n = packet->size <= capacity ? packet->size : -1;
    if (n > 0) std::memcpy(out, packet->data, static_cast<size_t>(n));
    av_packet_unref(packet);
    return n;
}

bool FFCodec::OpenEncoder() {
    if (!m_encoderCtx || avcodec_open2(m_encoderCtx, m_encoder, nullptr) < 0) return false;
    m_outPacket = av_packet_alloc();
    return m_outPacket != nullptr;
}

int FFCodec::EncodeVideo(AVFrame* picture, uint8_t* buffer, int size) {
    if (!m_outPacket || !picture) return -1;
    return EncodeIntraPicture(m_encoderCtx, m_outPacket, picture, 0, buffer, size);
}

void FFCodec::CloseEncoder() {
    av_packet_free(&m_outPacket);
    avcodec_free_context(&m_encoderCtx);
    m_encoder = nullptr;
}

AVFrame* FFCodec::Crop(const AVFrame* src, int top, int left, int width, int height) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
    // Only planar formats, where each plane can be shifted on its own.
    if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)) return nullptr;
    if (left < 0 || top < 0 || left + width > src->width || top + height > src->height)
        return nullptr;
    AVFrame* out = av_frame_alloc();
    // av_frame_ref shares the buffers by reference count; `src` must keep its pixels unchanged
    // while the crop is used.
    if (!out || av_frame_ref(out, src) < 0) {
        av_frame_free(&out);
        return nullptr;
    }
    // Planes 1 and 2 are chroma and use shifted coordinates; e.g. with both log2_chroma values 1,
    // top 4 and left 10 move plane 1 by 2 rows and 5 bytes. Offsets are in bytes, one per sample.
    for (int p = 0; p < 4 && out->data[p]; ++p) {
        const int sx = p == 1 || p == 2 ? desc->log2_chroma_w : 0;
        const int sy = p == 1 || p == 2 ? desc->log2_chroma_h : 0;
        out->data[p] += static_cast<ptrdiff_t>(top >> sy) * out->linesize[p] + (left >> sx);
    }
    out->width = width;
    out->height = height;
    return out;
}

}  // namespace zr
