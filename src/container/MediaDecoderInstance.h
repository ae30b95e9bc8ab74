#pragma once
// The reader side of a recording codec: opens a recording, reports its
// formats and hands out video frames and audio chunks with time stamps.
#include <cstdint>
#include <string>

#include "container/AVIAudioChunk.h"
#include "container/AVIVideoFrame.h"
#include "container/AviLayout.h"
#include "container/MediaFormat.h"

namespace zr {

// A stream chunk of any kind, read in file order by ReadNextChunk.
struct AVIChunk {
    uint32_t Id = 0;  // "00db", "00dc" or "01wb"
    int32_t Size = 0;
    uint8_t* Data = nullptr;
    uint32_t Capacity = 0;  // bytes allocated at Data
};

class MediaDecoderInstance {
  public:
    virtual ~MediaDecoderInstance() = default;

    // 0 = opened, 1 = failed. parse = false only checks the RIFF form, so
    // that the vendor data can be read without walking the file.
    virtual int32_t Open(const std::string& path, bool parse) = 0;
    virtual int32_t IsOpen() const = 0;
    virtual void Close() = 0;
    virtual const VideoFormat* GetVideoFormat() const = 0;
    virtual const AudioFormat* GetAudioFormat() const = 0;
    virtual const avi::WaveFormat* GetWaveFormat() const = 0;
    // Next stream chunk of any kind in file order; creates *pp when null.
    virtual AVIChunk* ReadNextChunk(AVIChunk** pp) = 0;
    virtual void FreeChunk(AVIChunk* chunk) = 0;
    // Next video frame after skipping `skip` frames, into an existing record.
    virtual AVIVideoFrame* ReadVideoInto(AVIVideoFrame* frame, int32_t skip) = 0;
    // As ReadVideoInto; creates the record when *pp is null.
    virtual AVIVideoFrame* ReadVideo(AVIVideoFrame** pp, int32_t skip) = 0;
    virtual void SkipVideo(int32_t n) = 0;
    virtual AVIVideoFrame* ReadVideoFrame(AVIVideoFrame** pp) = 0;
    // Next audio chunk into an existing record.
    virtual AVIAudioChunk* ReadAudioInto(AVIAudioChunk* chunk) = 0;
    // As ReadAudioInto; creates or grows *pp.
    virtual AVIAudioChunk* ReadAudio(AVIAudioChunk** pp) = 0;
    virtual void SkipAudio() = 0;
    virtual void FreeVideo(AVIVideoFrame* frame) = 0;
    virtual void FreeAudio(AVIAudioChunk* chunk) = 0;
    virtual int64_t GetFrameDuration() const = 0;  // nanoseconds
    virtual int32_t GetFrameRate() const = 0;
    virtual int32_t GetTotalFrames() const = 0;
    // Frame number actually reached (always the start of a second), or -1.
    virtual int32_t SeekVideo(uint32_t frame) = 0;
    virtual int32_t Seek(int32_t frame) = 0;
    virtual int64_t GetCurrentTime() const = 0;  // nanoseconds
    virtual int32_t GetCurrentFrame() const = 0;
};

}  // namespace zr
