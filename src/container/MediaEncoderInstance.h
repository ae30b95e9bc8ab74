#pragma once
// The writer side of a recording codec: creates an AVI file and appends
// video frames and audio chunks to it, then finishes the movie data and
// rewrites the header.
#include <cstdint>
#include <string>

#include "container/AVIAudioChunk.h"
#include "container/AVIVideoFrame.h"
#include "container/MediaFormat.h"

namespace zr {

// The stream codes of a written file; the backup passes {"MJPG", "MJPG", 3}.
struct CodecDescription {
    char Handler[4];      // video stream handler fourcc
    char Compression[4];  // biCompression fourcc
    int32_t BytesPerPixel;
};

class MediaEncoderInstance {
  public:
    virtual ~MediaEncoderInstance() = default;

    // 0 = opened, 1 = failed. frameRate must be at least 1; the reserved
    // arguments are ignored. Of the video format only FormatId, Width and
    // Height are used; a FormatId of 0 (or a null format) means no stream.
    virtual int32_t Open(const std::string& path, int32_t reserved, const VideoFormat* video,
                         const CodecDescription* codec, int32_t frameRate, const AudioFormat* audio,
                         int32_t reserved2) = 0;
    // Appends one video chunk from Size and Data; 0, or -1 on a write failure.
    virtual int32_t WriteVideo(const AVIVideoFrame* frame) = 0;
    // Appends one audio chunk from Size and Data followed by UserDataSize bytes
    // of UserData (not counted by the chunk size); 0 or -1.
    virtual int32_t WriteAudio(const AVIAudioChunk* chunk) = 0;
    // Ends the movie data: writes the index or closes the last extension.
    virtual int32_t FinishStreams() = 0;
    // Rewrites the header and closes the file; nothing when closed.
    virtual void Close() = 0;
    virtual int32_t IsOpen() const = 0;
};

}  // namespace zr
