/*
 * Encodes pictures and sound into an MP4 file through FFmpeg, using H.264 from libx264 and, when
 * an audio rate is set, mono AAC. Calls go in this order: Open, then any mix of Picture plus
 * WriteVideo and WriteAudio, then Finish. Writes before Open or after Finish fail with "not open".
 * Audio arrives as 16-bit mono at the caller's rate, is resampled to float at kAacRate, and waits
 * in a FIFO until a whole encoder frame is there. Every failure stores its text in m_error through
 * Fail, and Open hands that text out and frees everything.
 */
#include "jobs/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <vector>

namespace zr {
namespace {

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

Mp4Writer::Mp4Writer() = default;

Mp4Writer::~Mp4Writer() {
    Free();
}

void Mp4Writer::Free() {
    if (m_format) {
        // The output file is closed before the context is freed, because freeing the context does
        // not close it. The other free functions set their pointers to null, so Free can run again
        // from Open and the destructor.
        if (m_format->pb) avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    av_frame_free(&m_picture);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_packet);
    swr_free(&m_resampler);
    if (m_fifo) av_audio_fifo_free(m_fifo);
    m_fifo = nullptr;
}

bool Mp4Writer::Fail(const std::string& what, int code) {
    // Code 0 means there is no FFmpeg error to append. Returning false lets callers write return
    // Fail(...).
    m_error = code ? what + ": " + ErrorText(code) : what;
    return false;
}

bool Mp4Writer::Open(const std::string& path, const Mp4Settings& settings, std::string& error) {
    Free();
    m_videoPts = m_audioPts = 0;
    m_headerWritten = m_finished = false;
    m_error.clear();
    // A lambda lets each step return early, and the cleanup after it then runs once for any
    // failure.
    const bool ok = [&] {
        // 4:2:0 halves the chroma planes in both directions, so odd sizes are refused.
        if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 ||
            settings.height % 2 || settings.fps <= 0)
            return Fail("the picture size must be even and the frame rate positive");
        int rc = avformat_alloc_output_context2(&m_format, nullptr, "mp4", path.c_str());
        if (rc < 0 || !m_format) return Fail("no MP4 muxer", rc);
        m_packet = av_packet_alloc();
        if (!m_packet) return Fail("out of memory");
        if (!OpenVideo(settings)) return false;
        // An audioRate of 0 or less leaves m_audio null: there is no audio stream, and WriteAudio
        // does nothing.
        if (settings.audioRate > 0 && !OpenAudio(settings)) return false;
        // The file is opened only after the streams exist, since the header is written from them.
        rc = avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return Fail(path, rc);
        AVDictionary* options = nullptr;
        // The index goes in front of the data, so that playback can start
        // before the whole file has arrived.
        av_dict_set(&options, "movflags", "+faststart", 0);
        rc = avformat_write_header(m_format, &options);
        av_dict_free(&options);
        if (rc < 0) return Fail("writing the MP4 header", rc);
        m_headerWritten = true;
        return true;
    }();
    if (!ok) {
        error = m_error;
        // Nothing half-open remains after a failure, and the caller gets the text in error.
        Free();
    }
    return ok;
}

bool Mp4Writer::OpenVideo(const Mp4Settings& settings) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return Fail("this FFmpeg has no libx264 encoder");
    m_video = avcodec_alloc_context3(codec);
    if (!m_video) return Fail("out of memory");
    m_video->width = settings.width;
    m_video->height = settings.height;
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of 1/fps, a frame's pts is its frame number.
    m_video->time_base = AVRational{1, settings.fps};
    m_video->framerate = AVRational{settings.fps, 1};
    // Gives a keyframe at least every two seconds, for example every 60 frames at 30 fps.
    m_video->gop_size = settings.fps * 2;
    m_video->thread_count = 0;
    // Browsers and phones take 4:2:0 in BT.601 colours, full range not
    // expected: the decoded MJPEG is converted to limited range before.
    m_video->color_range = AVCOL_RANGE_MPEG;
    // The encoder then puts its set-up data in extradata, which the muxer writes into the file's
    // header.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(m_video->priv_data, "preset", settings.preset, 0);
    av_opt_set(m_video->priv_data, "profile", "high", 0);
    av_opt_set_double(m_video->priv_data, "crf", settings.crf, 0);
    int rc = avcodec_open2(m_video, codec, nullptr);
    if (rc < 0) return Fail("opening libx264", rc);
    m_videoStream = avformat_new_stream(m_format, nullptr);
    if (!m_videoStream) return Fail("out of memory");
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = m_video->framerate;
    rc = avcodec_parameters_from_context(m_videoStream->codecpar, m_video);
    if (rc < 0) return Fail("video stream", rc);
    m_picture = av_frame_alloc();
    if (!m_picture) return Fail("out of memory");
    m_picture->format = AV_PIX_FMT_YUV420P;
    m_picture->width = settings.width;
    m_picture->height = settings.height;
    // Allocated once and reused for every frame.
    rc = av_frame_get_buffer(m_picture, 0);
    if (rc < 0) return Fail("picture buffer", rc);
    return true;
}

bool Mp4Writer::OpenAudio(const Mp4Settings& settings) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return Fail("this FFmpeg has no AAC encoder");
    m_audio = avcodec_alloc_context3(codec);
    if (!m_audio) return Fail("out of memory");
    m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = kAacRate;
    av_channel_layout_default(&m_audio->ch_layout, 1);
    m_audio->bit_rate = 96000;
    // With a time base of 1/kAacRate, audio pts counts samples.
    m_audio->time_base = AVRational{1, kAacRate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(m_audio, codec, nullptr);
    if (rc < 0) return Fail("opening the AAC encoder", rc);
    m_audioStream = avformat_new_stream(m_format, nullptr);
    if (!m_audioStream) return Fail("out of memory");
    m_audioStream->time_base = m_audio->time_base;
    rc = avcodec_parameters_from_context(m_audioStream->codecpar, m_audio);
    if (rc < 0) return Fail("audio stream", rc);

    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    // Takes mono 16-bit samples at the caller's rate and gives mono planar float at kAacRate.
    rc = swr_alloc_set_opts2(&m_resampler, &mono, AV_SAMPLE_FMT_FLTP, kAacRate, &mono,
                             AV_SAMPLE_FMT_S16, settings.audioRate, 0, nullptr);
    if (rc < 0 || swr_init(m_resampler) < 0) return Fail("resampler", rc);
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, kAacRate);
    m_audioFrame = av_frame_alloc();
    if (!m_fifo || !m_audioFrame) return Fail("out of memory");
    m_audioFrame->format = AV_SAMPLE_FMT_FLTP;
    m_audioFrame->sample_rate = kAacRate;
    av_channel_layout_default(&m_audioFrame->ch_layout, 1);
    // The frame holds the encoder's frame size, the number of samples it takes per frame.
    m_audioFrame->nb_samples = m_audio->frame_size;
    rc = av_frame_get_buffer(m_audioFrame, 0);
    if (rc < 0) return Fail("audio buffer", rc);
    return true;
}

AVFrame* Mp4Writer::Picture() {
    // The encoder may still hold the previous frame's buffer, and making the frame writable gives
    // the caller one it may fill. Returns null before Open.
    if (!m_picture || av_frame_make_writable(m_picture) < 0) return nullptr;
    return m_picture;
}

const char* Mp4Writer::VideoEncoderName() const {
    return m_video && m_video->codec ? m_video->codec->name : "";
}

bool Mp4Writer::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0) return Fail("encoding", rc);
    for (;;) {
        rc = avcodec_receive_packet(codec, m_packet);
        // EAGAIN means the encoder wants more input. EOF means a flush with a null frame has given
        // all its packets.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return Fail("encoding", rc);
        // Packets carry the codec's time base, and the stream's may differ once the header is
        // written.
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // The muxer takes over the packet's data, so m_packet can be reused on the next pass.
        rc = av_interleaved_write_frame(m_format, m_packet);
        if (rc < 0) return Fail("writing", rc);
    }
}

bool Mp4Writer::WriteVideo() {
    if (!m_headerWritten || m_finished) return Fail("not open");
    // Expects the caller to have filled m_picture through Picture(). The pts runs 0, 1, 2 and so
    // on.
    m_picture->pts = m_videoPts++;
    return Encode(m_video, m_videoStream, m_picture);
}

bool Mp4Writer::WriteAudio(const int16_t* samples, size_t count) {
    if (!m_audio) return true;
    if (!m_headerWritten || m_finished) return Fail("not open");
    // An upper bound for count inputs plus what the resampler still holds. For example, 800
    // samples at half of kAacRate give about 1600.
    const int outMax = swr_get_out_samples(m_resampler, static_cast<int>(count));
    if (outMax < 0) return Fail("resampling", outMax);
    std::vector<float> out(static_cast<size_t>(outMax) + 1);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int got = swr_convert(m_resampler, outPlanes, outMax, inPlanes, static_cast<int>(count));
    if (got < 0) return Fail("resampling", got);
    void* write[1] = {out.data()};
    // Fewer samples written than given means the FIFO could not grow.
    if (av_audio_fifo_write(m_fifo, write, got) < got) return Fail("out of memory");
    return EncodeAudioFrames(false);
}

bool Mp4Writer::EncodeAudioFrames(bool flush) {
    const int frameSize = m_audio->frame_size;
    // Normally only whole frames are encoded; on flush the last partial frame goes too.
    while (av_audio_fifo_size(m_fifo) >= frameSize || (flush && av_audio_fifo_size(m_fifo) > 0)) {
        if (av_frame_make_writable(m_audioFrame) < 0) return Fail("out of memory");
        const int n = std::min(frameSize, av_audio_fifo_size(m_fifo));
        void* read[1] = {m_audioFrame->data[0]};
        av_audio_fifo_read(m_fifo, read, n);
        // A short last frame is filled with silence; the encoder is told
        // how many samples it holds.
        if (n < frameSize)
            std::fill(reinterpret_cast<float*>(m_audioFrame->data[0]) + n,
                      reinterpret_cast<float*>(m_audioFrame->data[0]) + frameSize, 0.0f);
        // The pts advances by the samples actually in the frame, so audio time stays exact.
        m_audioFrame->nb_samples = n;
        m_audioFrame->pts = m_audioPts;
        m_audioPts += n;
        const bool ok = Encode(m_audio, m_audioStream, m_audioFrame);
        // Restored so that a later av_frame_make_writable sizes its new buffer for a whole frame.
        m_audioFrame->nb_samples = frameSize;
        if (!ok) return false;
    }
    return true;
}

bool Mp4Writer::Finish() {
    if (!m_headerWritten || m_finished) return Fail("not open");
    // Set first, so writes are refused even when the flushing below fails.
    m_finished = true;
    // A null frame starts the encoder's draining, and Encode collects its remaining packets.
    bool ok = Encode(m_video, m_videoStream, nullptr);
    if (ok && m_audio) {
        // What the resampler still holds, then the encoder's own delay.
        std::vector<float> tail(4096);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(tail.data())};
        // Null input drains the samples the resampler kept back, up to 4096 of them.
        const int got =
            swr_convert(m_resampler, outPlanes, static_cast<int>(tail.size()), nullptr, 0);
        void* write[1] = {tail.data()};
        if (got > 0) av_audio_fifo_write(m_fifo, write, got);
        ok = EncodeAudioFrames(true) && Encode(m_audio, m_audioStream, nullptr);
    }
    if (ok) {
        // With +faststart the trailer also moves the index to the front of the file.
        const int rc = av_write_trailer(m_format);
        if (rc < 0) ok = Fail("writing the index", rc);
    }
    // The file is closed even after a failure. A close error is reported only when nothing failed
    // before.
    if (m_format->pb) {
        const int rc = avio_closep(&m_format->pb);
        if (ok && rc < 0) ok = Fail("closing", rc);
    }
    return ok;
}

}  // namespace zr
