/*
 * Turns recorded Motion-JPEG pictures, one at a time, into the backup's pictures. Open sets up the
 * decoder, the encoder, the target picture and, for half-height input, a text renderer. Convert
 * then decodes, stamps or crops, scales to the output size and re-encodes. Close frees all of
 * these. The scaler and the target frame persist between Convert calls, and the encoder's time
 * stamp counts up from 0 after each Open.
 */
#include "jobs/BackupFrameConverter.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/Trace.h"
#include "present/COverlayController.h"
#include "present/CTextRenderer.h"

namespace zr {
namespace {

// SOI, then APP0 "JFIF" 1.1, no units, density 1x1, no thumbnail.
constexpr uint8_t kJfifHead[20] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                   0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};

bool IsHalfHeight(uint32_t width, uint32_t height) {
    return (width == 720 || width == 1440) && (height == 240 || height == 288);
}

YuvPlanes PlanesOf(AVFrame* f) {
    YuvPlanes p;
    for (int i = 0; i < 3; ++i) {
        p.data[i] = f->data[i];
        p.linesize[i] = f->linesize[i];
    }
    p.width = f->width;
    p.height = f->height;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    // A missing descriptor falls back to 4:2:2 shifts (half width, full height).
    p.chromaShiftX = d ? d->log2_chroma_w : 1;
    p.chromaShiftY = d ? d->log2_chroma_h : 0;
    return p;
}

}  // namespace

BackupFrameConverter::BackupFrameConverter() = default;

BackupFrameConverter::~BackupFrameConverter() {
    Close();
}

BackupFrameConverter::Mode BackupFrameConverter::ModeFor(uint32_t width, uint32_t height,
                                                         int32_t channelSelection) {
    // Half-height is tested first. A 1280x480 picture whose selection has low bits 0 or 3 keeps
    // both channels, which is Mode None. Example: a selection of 6 has low bits 2, so the right
    // half is cut out.
    if (IsHalfHeight(width, height)) return Mode::HalfHeight;
    if (width == 1280 && height == 480) {
        if ((channelSelection & 3) == 1) return Mode::LeftChannel;
        if ((channelSelection & 3) == 2) return Mode::RightChannel;
    }
    return Mode::None;
}

void BackupFrameConverter::OutputSize(Mode mode, uint32_t width, uint32_t height,
                                      uint32_t& outWidth, uint32_t& outHeight) {
    outWidth = width;
    outHeight = height;
    // Example: a half-height 720x240 picture becomes 720x480; a 1280x480 channel cut becomes
    // 640x480.
    if (mode == Mode::HalfHeight) outHeight = 2 * height;
    if (mode == Mode::LeftChannel || mode == Mode::RightChannel) outWidth = width / 2;
}

bool BackupFrameConverter::Open(Mode mode, uint32_t width, uint32_t height) {
    // Releases whatever an earlier Open left behind, so Open can be called again on the same
    // object.
    Close();
    FFCodec::InstallLogRouting();
    m_mode = mode;
    m_width = width;
    m_height = height;
    if (mode == Mode::None) return true;
    uint32_t outWidth = 0, outHeight = 0;
    OutputSize(mode, width, height, outWidth, outHeight);
    if (!m_codec.InitDecoder(AV_CODEC_ID_MJPEG)) {
        ZR_TRACE("CSourceBoxCtx: Init FFDecoder Failed ");
        return false;
    }
    if (!m_codec.OpenDecoder()) {
        ZR_TRACE("CSourceBoxCtx: Open FFDecoder Failed ");
        return false;
    }
    const int quantiser = mode == Mode::HalfHeight ? kHalfHeightQuantiser : kChannelQuantiser;
    if (!OpenEncoder(static_cast<int>(outWidth), static_cast<int>(outHeight), quantiser))
        return false;
    m_target = av_frame_alloc();
    if (m_target) {
        // Full-range 4:2:2 at the output size: every picture handed to the encoder has this shape.
        m_target->format = AV_PIX_FMT_YUVJ422P;
        m_target->width = static_cast<int>(outWidth);
        m_target->height = static_cast<int>(outHeight);
    }
    if (!m_target || av_frame_get_buffer(m_target, 32) < 0) {
        ZR_TRACE("CVideoCtx: buffer malloc failed!");
        return false;
    }
    // Only the half-height mode burns in a stamp, so only it gets a text renderer.
    if (mode == Mode::HalfHeight) m_text = std::make_unique<CTextRenderer>();
    return true;
}

// The FFmpeg free calls accept null, and all of them except sws_freeContext reset the pointer
// themselves, which is why m_scaler is cleared by hand.
void BackupFrameConverter::Close() {
    m_codec.CloseDecoder();
    avcodec_free_context(&m_encoder);
    av_packet_free(&m_packet);
    m_pts = 0;
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    av_frame_free(&m_target);
    m_text.reset();
    m_mode = Mode::None;
}

// The encoder takes full-range 4:2:2 pictures of its own size; anything else
// goes through the scaler (with the given filter) into the target picture,
// whose size is the output size whatever the decoder delivered.
AVFrame* BackupFrameConverter::ToEncoderPicture(AVFrame* src, int flags) {
    const int width = m_target->width;
    const int height = m_target->height;
    // A picture already in the encoder's format and size is encoded as it is, with no copy.
    if (src->format == AV_PIX_FMT_YUVJ422P && src->width == width && src->height == height)
        return src;
    // The cached context is reused as long as the source size and format stay the same.
    m_scaler = sws_getCachedContext(m_scaler, src->width, src->height,
                                    static_cast<AVPixelFormat>(src->format), width, height,
                                    AV_PIX_FMT_YUVJ422P, flags, nullptr, nullptr, nullptr);
    // The target is made writable first, so the scaler never writes into a buffer that another
    // frame still references.
    if (!m_scaler || av_frame_make_writable(m_target) < 0) return nullptr;
    sws_scale(m_scaler, src->data, src->linesize, 0, src->height, m_target->data,
              m_target->linesize);
    return m_target;
}

// Motion-JPEG, full-range 4:2:2, fixed quantiser, every picture intra.
bool BackupFrameConverter::OpenEncoder(int width, int height, int quantiser) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    m_encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_encoder) {
        ZR_TRACE("CSourceBoxCtx: Init FFEncoder Failed ");
        return false;
    }
    FFCodec::SetIntraJpegOptions(m_encoder, width, height, quantiser);
    m_packet = av_packet_alloc();
    if (!m_packet || avcodec_open2(m_encoder, codec, nullptr) < 0) {
        ZR_TRACE("CSourceBoxCtx: Open FFEncoder Failed ");
        return false;
    }
    return true;
}

int BackupFrameConverter::Encode(AVFrame* picture, uint8_t* out, int capacity) {
    // The post-increment gives each picture after Open the next stamp: 0, 1, 2 and so on.
    return FFCodec::EncodeIntraPicture(m_encoder, m_packet, picture, m_pts++, out, capacity);
}

bool BackupFrameConverter::EnsureJfifHeader(uint8_t* picture, int& size, int capacity) {
    // A picture that already starts with SOI followed by an APP0 marker is left as it is.
    if (size >= 4 && picture[0] == 0xFF && picture[1] == 0xD8 && picture[2] == 0xFF &&
        picture[3] == 0xE0)
        return true;
    if (size < 2 || picture[0] != 0xFF || picture[1] != 0xD8) return false;
    // 18 bytes: the APP0 marker and its 16-byte segment, which is everything in kJfifHead after
    // SOI.
    constexpr int kApp0 = sizeof kJfifHead - 2;
    if (size + kApp0 > capacity) return false;
    // Moves everything after SOI up by 18 bytes, then overwrites the first 20 bytes with SOI and
    // the new APP0; a 50000-byte picture becomes 50018 bytes.
    std::memmove(picture + 2 + kApp0, picture + 2, static_cast<size_t>(size - 2));
    std::memcpy(picture, kJfifHead, sizeof kJfifHead);
    size += kApp0;
    return true;
}

int BackupFrameConverter::Convert(const uint8_t* data, int size, int64_t stampSeconds,
                                  bool firstOfFile, uint8_t* out, int capacity) {
    AVFrame* picture = m_codec.DecodeVideo(data, size);
    if (!picture) return -1;
    // The encoded output never exceeds kMaxEncodedBytes, even when the buffer is larger.
    const int limit = capacity < kMaxEncodedBytes ? capacity : kMaxEncodedBytes;
    AVFrame* encoded = nullptr;
    AVFrame* crop = nullptr;
    if (m_mode == Mode::HalfHeight) {
        // The stamp is drawn straight into the decoded planes, so those planes must not be shared.
        if (av_frame_make_writable(picture) < 0) return -1;
        YuvPlanes planes = PlanesOf(picture);
        if (m_text && m_text->Ready())
            COverlayController::StampHalfHeight(*m_text, planes,
                                                COverlayController::DisplayStamp(stampSeconds));
        encoded = ToEncoderPicture(picture, SWS_BICUBIC);
    } else {
        // The crop is half the decoded width, starting half the width in for the right channel; a
        // 1280-wide picture gives 640-wide halves starting at 0 or 640.
        const int half = picture->width / 2;
        crop = FFCodec::Crop(picture, 0, m_mode == Mode::RightChannel ? half : 0, half,
                             picture->height);
        encoded = crop ? ToEncoderPicture(crop, SWS_BICUBIC) : nullptr;
    }
    int n = encoded ? Encode(encoded, out, limit) : -1;
    // The crop is freed whether or not encoding worked; for a half-height picture it is null and
    // nothing is freed.
    av_frame_free(&crop);
    if (n <= 0) return -2;
    // Only a channel cut's first picture of a file gets the JFIF APP0 segment; if there is no room
    // for it, this counts as an encoding failure.
    if (firstOfFile && m_mode != Mode::HalfHeight && !EnsureJfifHeader(out, n, limit)) return -2;
    return n;
}

}  // namespace zr
