#pragma once
// The picture conversions of the backup: a half-height picture (720 or 1440
// wide, 240 or 288 high) becomes a full-height one with the date and time
// burnt in; one half of a two-channel 1280x480 picture is cut out. Both are
// decoded and re-encoded as Motion-JPEG.
#include <cstdint>
#include <memory>

#include "present/FFCodec.h"

struct SwsContext;

namespace zr {

class CTextRenderer;

class BackupFrameConverter {
  public:
    enum class Mode { None, HalfHeight, LeftChannel, RightChannel };

    // Largest encoded picture the backup accepts.
    static constexpr int kMaxEncodedBytes = 2359288;
    static constexpr int kHalfHeightQuantiser = 3;
    static constexpr int kChannelQuantiser = 1;

    BackupFrameConverter();
    ~BackupFrameConverter();
    BackupFrameConverter(const BackupFrameConverter&) = delete;
    BackupFrameConverter& operator=(const BackupFrameConverter&) = delete;

    // The conversion of a recording of this size; channelSelection's low two
    // bits: 1 left half, 2 right half, anything else both.
    static Mode ModeFor(uint32_t width, uint32_t height, int32_t channelSelection);
    static void OutputSize(Mode mode, uint32_t width, uint32_t height, uint32_t& outWidth,
                           uint32_t& outHeight);

    // Sets up decoder and encoder for recordings of width x height; false
    // (traced) on failure. Mode None needs nothing.
    bool Open(Mode mode, uint32_t width, uint32_t height);
    void Close();
    Mode CurrentMode() const { return m_mode; }

    // Converts one recorded picture into `out` (capacity bytes; it may be the
    // input's own buffer). stampSeconds is the frame's time for the burnt-in
    // stamp; a file's first picture of a channel cut gets a JFIF APP0 segment.
    // The encoded size, or -1 when decoding failed, -2 when encoding failed.
    int Convert(const uint8_t* data, int size, int64_t stampSeconds, bool firstOfFile, uint8_t* out,
                int capacity);

    // Makes an encoder's picture start with SOI and a JFIF APP0 segment (the
    // encoder puts a comment there); false when it does not fit.
    static bool EnsureJfifHeader(uint8_t* picture, int& size, int capacity);

  private:
    AVFrame* ToEncoderPicture(AVFrame* src, int flags);
    bool OpenEncoder(int width, int height, int quantiser);
    int Encode(AVFrame* picture, uint8_t* out, int capacity);

    Mode m_mode = Mode::None;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    FFCodec m_codec;  // the decoder
    // The encoder is our own: the backup needs its own quantiser and
    // increasing time stamps, which the snapshot encoder does not offer.
    AVCodecContext* m_encoder = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
    std::unique_ptr<CTextRenderer> m_text;
    SwsContext* m_scaler = nullptr;
    AVFrame* m_target = nullptr;
};

}  // namespace zr
