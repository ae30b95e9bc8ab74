/*
 * Implements the frame record's lifetime: Create allocates the record and then its buffer, Unref
 * counts references down and hands the last one to Release (Destroy by default), and Reserve grows
 * the buffer. Copying shares Data rather than duplicating it.
 */
#include "container/AVIVideoFrame.h"

#include <new>

namespace zr {

AVIVideoFrame::AVIVideoFrame(const AVIVideoFrame& other) {
    *this = other;
}

AVIVideoFrame& AVIVideoFrame::operator=(const AVIVideoFrame& other) {
    if (this == &other) return *this;
    FormatId = other.FormatId;
    Width = other.Width;
    Height = other.Height;
    BytesPerLine = other.BytesPerLine;
    Size = other.Size;
    Data = other.Data;
    Zero[0] = other.Zero[0];
    Zero[1] = other.Zero[1];
    Reserved[0] = other.Reserved[0];
    Reserved[1] = other.Reserved[1];
    Pts = other.Pts;
    FrameNumber = other.FrameNumber;
    Reserved2 = other.Reserved2;
    Flags = other.Flags;
    ZeroByte = other.ZeroByte;
    // std::atomic cannot be copied, so the count's value is moved across by load and store; the
    // two records then count separately.
    RefCount.store(other.RefCount.load());
    Release = other.Release;
    Reserved3 = other.Reserved3;
    Capacity = other.Capacity;
    return *this;
}

AVIVideoFrame* AVIVideoFrame::Create(uint32_t capacity) {
    auto* frame = new (std::nothrow) AVIVideoFrame;
    if (!frame) return nullptr;
    frame->Release = &AVIVideoFrame::Destroy;
    if (!frame->Reserve(capacity)) {
        // Reserve failed before assigning Data, so there is no buffer to free, only the record.
        delete frame;
        return nullptr;
    }
    return frame;
}

void AVIVideoFrame::Destroy(AVIVideoFrame* frame) {
    delete[] frame->Data;
    delete frame;
}

void AVIVideoFrame::Unref() {
    // fetch_sub returns the value before the decrement, so 1 means this call dropped the last
    // reference.
    if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && Release) Release(this);
}

bool AVIVideoFrame::Reserve(uint32_t bytes) {
    // For example, Capacity 4096 and bytes 1000 keeps the buffer and allocates nothing.
    if (bytes <= Capacity && Data) return true;
    auto* data = new (std::nothrow) uint8_t[bytes];
    if (!data) return false;
    // The old buffer is freed only after the new one exists, and its bytes are not copied.
    delete[] Data;
    Data = data;
    Capacity = bytes;
    return true;
}

void AVIVideoFrame::CopyFormat(const VideoFormat& format) {
    FormatId = format.FormatId;
    Width = format.Width;
    Height = format.Height;
    BytesPerLine = format.BytesPerLine;
}

}  // namespace zr
