#pragma once
// Memory for a display's finished pictures that the X server can read: each
// block a System V shared memory segment, marked for removal as soon as it
// is made, so it goes with the last process that holds it, however this one
// ends. Blocks are made and given back on the renderer's thread; the
// presenter asks on the UI thread which segment holds a picture and lets
// the server attach it there.
#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "present/FramePixelMemory.h"

namespace zr::app {

class CX11SharedPixels : public FramePixelMemory {
  public:
    CX11SharedPixels() = default;
    ~CX11SharedPixels() override;
    CX11SharedPixels(const CX11SharedPixels&) = delete;
    CX11SharedPixels& operator=(const CX11SharedPixels&) = delete;

    void* Allocate(size_t bytes) override;
    bool Free(void* p, size_t bytes) override;
    // The segment that begins at `p`, or -1.
    int SegmentAt(const void* p) const;
    // Whether segment `id` still holds a picture of ours.
    bool Holds(int id) const;

  private:
    mutable std::mutex m_mutex;
    std::unordered_map<const void*, int> m_blocks;  // start -> segment
};

}  // namespace zr::app
