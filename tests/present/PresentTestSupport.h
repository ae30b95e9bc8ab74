#pragma once
// Test pictures and fakes for the presentation tests: Motion-JPEG frames of
// known colours made with FFmpeg, a renderer owner that records its posted
// messages, and frame descriptors.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "engine/FrameDesc.h"
#include "present/DisplayFrameBuffer.h"
#include "present/PresentHost.h"

namespace zr::test {

struct Yuv {
    uint8_t y, u, v;
};
// Full-range colours.
constexpr Yuv kRed{76, 85, 255};
constexpr Yuv kBlue{29, 255, 107};
constexpr Yuv kGrey{128, 128, 128};

// A w x h MJPEG frame (4:2:2) whose planes `fill` writes. With withoutDht
// the Huffman tables are left out, as the recorder does (the standard tables
// are used, so decoders fall back to them).
template <typename Fill>
std::vector<uint8_t> EncodeJpeg(int w, int h, Fill fill, bool withoutDht = true) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c->time_base = AVRational{1, 30};
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    av_opt_set(c->priv_data, "huffman", "default", 0);
    std::vector<uint8_t> out;
    if (avcodec_open2(c, codec, nullptr) < 0) return out;
    AVFrame* f = av_frame_alloc();
    f->format = c->pix_fmt;
    f->width = w;
    f->height = h;
    av_frame_get_buffer(f, 0);
    fill(f);
    f->quality = c->global_quality;
    f->pts = 0;
    AVPacket* p = av_packet_alloc();
    if (avcodec_send_frame(c, f) >= 0 && avcodec_receive_packet(c, p) >= 0)
        out.assign(p->data, p->data + p->size);
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    if (withoutDht && out.size() > 4) {
        // Cut every DHT segment out, and put the recorder's SOI + APP0 in front.
        std::vector<uint8_t> cut = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                    0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
        size_t pos = 2;
        while (pos + 4 <= out.size() && out[pos] == 0xFF && out[pos + 1] != 0xDA) {
            const size_t len = (out[pos + 2] << 8) | out[pos + 3];
            const uint8_t m = out[pos + 1];
            if (m != 0xC4 && !(m >= 0xE0 && m <= 0xEF) && m != 0xFE)
                cut.insert(cut.end(), out.begin() + pos, out.begin() + pos + 2 + len);
            pos += 2 + len;
        }
        cut.insert(cut.end(), out.begin() + pos, out.end());
        out.swap(cut);
    }
    return out;
}

// A w x h MJPEG frame: the left half `left`, the right half `right`.
inline std::vector<uint8_t> MakeJpeg(int w, int h, Yuv left, Yuv right, bool withoutDht = true) {
    const auto halves = [&](AVFrame* f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                f->data[0][y * f->linesize[0] + x] = x < w / 2 ? left.y : right.y;
            for (int x = 0; x < w / 2; ++x) {
                const bool l = x < w / 4;
                f->data[1][y * f->linesize[1] + x] = l ? left.u : right.u;
                f->data[2][y * f->linesize[2] + x] = l ? left.v : right.v;
            }
        }
    };
    return EncodeJpeg(w, h, halves, withoutDht);
}

// A w x h MJPEG frame full of detail (fine stripes, rings, colour ramps), so
// that every scaled pixel depends on its neighbours.
inline std::vector<uint8_t> MakeDetailedJpeg(int w, int h) {
    const auto detail = [&](AVFrame* f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(
                    (x * 7 + y * 3 + ((x - w / 2) * (x - w / 2) + y * y) / 97) & 0xFF);
            for (int x = 0; x < w / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>((x * 2 + y) & 0xFF);
                f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>((255 - y + x / 3) & 0xFF);
            }
        }
    };
    return EncodeJpeg(w, h, detail);
}

inline _frame_t VideoFrame(std::vector<uint8_t>& jpeg, int frameNumber = 1, int gpsState = 0) {
    _frame_t f = EmptyFrame();
    f.Data = jpeg.data();
    f.fsize = static_cast<int32_t>(jpeg.size());
    f.ftype = ft_mjpeg;
    f.SpeedIndex = 1;
    f.Time = 1700000000;
    f.GpsState = gpsState;
    f.FrameNumber = frameNumber;
    return f;
}

class FakeHost : public PresentHost {
  public:
    struct Posted {
        int message;
        intptr_t value;
        msg::GpsNotice notice;  // copy of an 8031 record
    };
    ~FakeHost() override = default;
    PresentSettings& Settings() override { return settings; }
    bool PostToUI(int message, intptr_t value,
                  std::shared_ptr<const MessagePayload> payload = nullptr) override {
        std::lock_guard lock(mutex);
        Posted p{message, value, {}};
        if (const auto* notice = dynamic_cast<const msg::GpsNotice*>(payload.get()))
            p.notice = *notice;
        posted.push_back(p);
        return true;
    }
    std::vector<Posted> Messages() {
        std::lock_guard lock(mutex);
        return posted;
    }
    PresentSettings settings;
    std::mutex mutex;
    std::vector<Posted> posted;
};

// A pixel of the display's latest published frame (0 outside it or before one).
inline uint32_t ShownPixel(const DisplayFrameBuffer& display, int x, int y) {
    uint32_t p = 0;
    display.TryRead([&](const DisplayFrame& f) {
        if (x >= 0 && y >= 0 && x < f.Width && y < f.Height)
            p = f.Pixels[static_cast<size_t>(y) * f.Width + x];
    });
    return p;
}

// BGRA channels of a surface pixel.
inline int B(uint32_t p) {
    return p & 0xFF;
}
inline int G(uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline int R(uint32_t p) {
    return (p >> 16) & 0xFF;
}

}  // namespace zr::test
