#pragma once
// One video frame handed out by the reader. Reference-counted: the reader
// creates it with one reference, holders add and drop references, and the
// last drop calls Release, which frees the picture buffer and the record.
#include <atomic>
#include <cstdint>

#include "container/MediaFormat.h"

namespace zr {

struct AVIVideoFrame {
    int32_t FormatId = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BytesPerLine = 0;
    int32_t Size = 0;         // bytes of picture data
    uint8_t* Data = nullptr;  // picture buffer of Capacity bytes
    int32_t Zero[2] = {0, 0};
    int32_t Reserved[2] = {0, 0};
    int64_t Pts = 0;          // presentation time in nanoseconds
    int32_t FrameNumber = 0;  // video frame number at which the frame was read
    int32_t Reserved2 = 0;
    uint32_t Flags = 0;  // index flags; 0x10 = key frame
    uint8_t ZeroByte = 0;
    std::atomic<int32_t> RefCount{1};
    void (*Release)(AVIVideoFrame*) = nullptr;
    int32_t Reserved3 = 0;
    uint32_t Capacity = 0;  // bytes allocated at Data

    AVIVideoFrame() = default;
    // The playback engine keeps frames by value: a copy shares Data and takes
    // the reference count's current value; only one of them may be released.
    AVIVideoFrame(const AVIVideoFrame& other);
    AVIVideoFrame& operator=(const AVIVideoFrame& other);

    // A record with a picture buffer of `capacity` bytes, one reference, and
    // Release set to free both. Null when memory is short.
    static AVIVideoFrame* Create(uint32_t capacity);
    // The default Release: frees Data and the record.
    static void Destroy(AVIVideoFrame* frame);

    void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one calls Release.
    void Unref();
    // Makes Data hold at least `bytes`, keeping no old content. False when
    // memory is short (Data is then unchanged).
    bool Reserve(uint32_t bytes);

    void CopyFormat(const VideoFormat& format);
};

}  // namespace zr
