#pragma once
// The FFmpeg codec wrapper shared by presentation, snapshots and the backup
// job: a picture decoder (send/receive, one packet gives one picture) and a
// Motion-JPEG encoder with the fixed-quantiser settings snapshots use.
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace zr {

class FFCodec {
  public:
    // Frame types of the recordings' frame descriptors.
    static constexpr int kTypeMjpeg = 8;
    static constexpr int kTypeH264 = 28;

    FFCodec();
    ~FFCodec();
    FFCodec(const FFCodec&) = delete;
    FFCodec& operator=(const FFCodec&) = delete;

    // Frame type (8 Motion-JPEG, 28 H.264) to FFmpeg's codec id; NONE else.
    static AVCodecID CodecIdForType(int frameType);
    // Routes FFmpeg's log into the trace ("FFMpeg - %s: %s ").
    static void InstallLogRouting();

    // Decoder.
    bool InitDecoder(AVCodecID id);
    bool OpenDecoder();
    bool DecoderOpen() const { return m_decoderOpen; }
    // Decodes one compressed picture; null when it gave none. The input needs
    // no padding (it is copied into a padded packet).
    AVFrame* DecodeVideo(const uint8_t* data, int size);
    // The picture last decoded (valid until the next DecodeVideo).
    AVFrame* Picture() const { return m_picture; }
    // Decodes at 1/2^n of the coded size (0 full size; the JPEG decoder's
    // DCT scaling, up to 3). Re-opens the decoder when n changes; false
    // when that failed or the decoder can't.
    bool SetReducedDecode(int n);
    int ReducedDecode() const { return m_lowres; }
    // The size the last picture was coded at (its full size).
    int CodedWidth() const { return m_decoderCtx ? m_decoderCtx->coded_width : 0; }
    int CodedHeight() const { return m_decoderCtx ? m_decoderCtx->coded_height : 0; }
    void CloseDecoder();

    // Encoder: Motion-JPEG by default, YUVJ422P, quantiser 1, intra only.
    bool InitEncoder(int width, int height, AVCodecID id = AV_CODEC_ID_MJPEG);
    bool OpenEncoder();
    // Encodes one picture as an intra picture with time stamp 0 into `buffer`;
    // the encoded size, or a negative value on failure or when it won't fit.
    int EncodeVideo(AVFrame* picture, uint8_t* buffer, int size);
    void CloseEncoder();

    // The Motion-JPEG set-up every encoder of ours uses: full-range 4:2:2,
    // the fixed quantiser given, every picture intra, one thread.
    static void SetIntraJpegOptions(AVCodecContext* c, int width, int height, int quantiser);
    // Encodes `picture` as an intra picture with time stamp `pts` into `out`;
    // the encoded size, or a negative value on failure or when it won't fit.
    static int EncodeIntraPicture(AVCodecContext* c, AVPacket* packet, AVFrame* picture,
                                  int64_t pts, uint8_t* out, int capacity);

    // A picture that views `src` from column `left` (and row `top`) on,
    // `width` x `height` in size, sharing its memory. Null on failure.
    static AVFrame* Crop(const AVFrame* src, int top, int left, int width, int height);

  private:
    const AVCodec* m_decoder = nullptr;
    AVCodecContext* m_decoderCtx = nullptr;
    bool m_decoderOpen = false;
    AVFrame* m_picture = nullptr;
    AVPacket* m_packet = nullptr;
    int m_lowres = 0;

    const AVCodec* m_encoder = nullptr;
    AVCodecContext* m_encoderCtx = nullptr;
    AVPacket* m_outPacket = nullptr;
};

}  // namespace zr
