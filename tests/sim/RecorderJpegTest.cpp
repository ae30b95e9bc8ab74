/*
 * Checks that the simulator's frame encoder writes recorder-style JPEGs: they start with the fixed
 * recorder head, end with EOI and carry no Huffman tables. A stripped frame must still decode to
 * exactly the luma that FFmpeg's own table-carrying MJPEG output gives for the same picture.
 * RecorderJpeg::FromEncoded must refuse input that is not a JPEG or whose segment length runs past
 * the buffer. FramePainter must mark flash frames and build its date, time and frame-number texts.
 */
#include "sim/RecorderJpeg.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "sim/FramePainter.h"
#include "sim/MjpegFrameEncoder.h"
#include "sim/MjpegTestDecoder.h"

namespace zr::sim {
namespace {

// The same picture encoded with FFmpeg's own output (with its DHT) for reference.
std::vector<uint8_t> EncodeWithTables(const PicturePlanes& picture, int quantiser) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = picture.width;
    c->height = picture.height;
    c->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c->time_base = AVRational{1, 30};
    // QSCALE with global_quality, plus qmin equal to qmax, pins the quantiser, so the reference is
    // quantised like a frame coded at the same value.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * quantiser;
    c->qmin = c->qmax = quantiser;
    // The default Huffman tables are forced so the reference is coded with the same standard
    // tables that the stripped frame relies on when it is decoded.
    av_opt_set(c->priv_data, "huffman", "default", 0);
    std::vector<uint8_t> out;
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    if (avcodec_open2(c, codec, nullptr) == 0) {
        f->format = AV_PIX_FMT_YUVJ422P;
        f->width = picture.width;
        f->height = picture.height;
        av_frame_get_buffer(f, 0);
        // The planes are 4:2:2: chroma is half width but full height. So every row copies width
        // bytes of luma and width/2 bytes of each chroma plane.
        for (int y = 0; y < picture.height; ++y) {
            std::memcpy(f->data[0] + y * f->linesize[0], picture.y + y * picture.yStride,
                        picture.width);
            std::memcpy(f->data[1] + y * f->linesize[1], picture.u + y * picture.cStride,
                        picture.width / 2);
            std::memcpy(f->data[2] + y * f->linesize[2], picture.v + y * picture.cStride,
                        picture.width / 2);
        }
        if (avcodec_send_frame(c, f) == 0 && avcodec_receive_packet(c, p) == 0)
            out.assign(p->data, p->data + p->size);
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

TEST(RecorderJpegTest, FramesHaveTheRecorderHeadAndNoHuffmanTables) {
    MjpegFrameEncoder encoder;
    ASSERT_TRUE(encoder.Open(720, 240, 30, 12));
    FramePainter painter(720, 240, false);
    const PicturePlanes picture = encoder.Picture();
    painter.Paint(picture, 31, 30, {24, 3, 15, 8, 30, 0});
    std::vector<uint8_t> frame;
    ASSERT_TRUE(encoder.Encode(frame));
    ASSERT_GT(frame.size(), RecorderJpeg::kHeadSize);
    EXPECT_EQ(std::memcmp(frame.data(), RecorderJpeg::Head(), RecorderJpeg::kHeadSize), 0);
    EXPECT_FALSE(RecorderJpeg::HasHuffmanTables(frame.data(), frame.size()));
    EXPECT_EQ(frame[frame.size() - 2], 0xFF);
    EXPECT_EQ(frame[frame.size() - 1], 0xD9);  // EOI

    // Stripped of its tables the frame decodes to exactly the picture that
    // the full JPEG gives: it was coded with the standard tables.
    const auto full = EncodeWithTables(picture, 12);
    // The reference must really carry tables, or the luma comparison below would not show that the
    // stripped frame decodes without them.
    ASSERT_TRUE(RecorderJpeg::HasHuffmanTables(full.data(), full.size()));
    test::MjpegTestDecoder decoder;
    test::DecodedPicture a, b;
    ASSERT_TRUE(decoder.Decode(frame.data(), frame.size(), a));
    ASSERT_TRUE(decoder.Decode(full.data(), full.size(), b));
    EXPECT_EQ(a.width, 720);
    EXPECT_EQ(a.height, 240);
    EXPECT_EQ(a.luma, b.luma);
}

TEST(RecorderJpegTest, RefusesWhatIsNotAJpeg) {
    std::vector<uint8_t> out;
    const uint8_t notJpeg[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_FALSE(RecorderJpeg::FromEncoded(notJpeg, sizeof notJpeg, out));
    // A segment length running past the end.
    const uint8_t truncated[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x01, 0x00, 0x00};
    // Here the length field claims 0x0100 bytes but only two follow, so the parser must stop
    // rather than read past the buffer.
    EXPECT_FALSE(RecorderJpeg::FromEncoded(truncated, sizeof truncated, out));
}

TEST(FramePainterTest, FlashFramesAreBrightAndShowTheTime) {
    // A flash frame opens a second. Frame 50 at 25 fps starts second 2, while frame 31 at 30 fps
    // is the second frame of second 1.
    EXPECT_TRUE(FramePainter::IsFlashFrame(0, 30));
    EXPECT_TRUE(FramePainter::IsFlashFrame(50, 25));
    EXPECT_FALSE(FramePainter::IsFlashFrame(31, 30));
    // Frame 95 at 30 fps is 3 whole seconds in (95/30 rounded down). So 23:59:58 becomes 00:00:01
    // of the next day, and the frame number is zero-padded to six digits.
    const auto texts = FramePainter::Texts(95, 30, {24, 12, 31, 23, 59, 58});
    EXPECT_EQ(texts[0], "2025-01-01");  // three seconds later the year has turned
    EXPECT_EQ(texts[1], "00:00:01");
    EXPECT_EQ(texts[2], "000095");
}

}  // namespace
}  // namespace zr::sim
