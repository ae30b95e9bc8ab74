#pragma once
// Writes an MP4 that browsers and phones play: H.264 (libx264, High
// profile, 4:2:0) and AAC, with the index moved to the front (faststart).
// The caller draws each picture into the writer's frame and hands it over;
// sound comes as 16-bit mono samples at the recording's own rate and is
// resampled for the AAC encoder.
#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct AVAudioFifo;

namespace zr {

struct Mp4Settings {
    int width = 0;   // even
    int height = 0;  // even
    int fps = 30;
    int audioRate = 0;  // input samples per second; 0: no sound track
    const char* preset = "veryfast";
    int crf = 23;
};

class Mp4Writer {
  public:
    static constexpr int kAacRate = 48000;

    Mp4Writer();
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Creates `path` (an MP4 whatever its name ends in). False with the
    // reason in `error`.
    bool Open(const std::string& path, const Mp4Settings& settings, std::string& error);
    // The picture to draw the next frame into (YUV 4:2:0, writable).
    AVFrame* Picture();
    // Encodes the picture drawn into Picture() as the next frame.
    bool WriteVideo();
    // Appends mono samples at the input rate.
    bool WriteAudio(const int16_t* samples, size_t count);
    // Flushes the encoders and writes the index; false when anything failed.
    bool Finish();
    // The name of the video encoder in use ("libx264").
    const char* VideoEncoderName() const;
    const std::string& Error() const { return m_error; }

  private:
    bool OpenVideo(const Mp4Settings& settings);
    bool OpenAudio(const Mp4Settings& settings);
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    bool EncodeAudioFrames(bool flush);
    bool Fail(const std::string& what, int code = 0);
    void Free();

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVFrame* m_picture = nullptr;
    AVFrame* m_audioFrame = nullptr;
    AVPacket* m_packet = nullptr;
    SwrContext* m_resampler = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    int64_t m_videoPts = 0;
    int64_t m_audioPts = 0;
    bool m_headerWritten = false;
    bool m_finished = false;
    std::string m_error;
};

}  // namespace zr
