#pragma once
// A renderer's picture in memory (BGRA, top-down): the scaler writes each
// decoded frame into it, status text is drawn onto it and snapshots read it.
// Presentation then copies a rectangle of it into the display's frame.
#include <cstdint>
#include <mutex>
#include <vector>

#include "present/SurfaceLock.h"

namespace zr {

class PictureSurface {
  public:
    // (Re)creates a black picture of width x height pixels.
    bool Create(int width, int height);
    bool HasPicture() const;
    void Release();

    // Every successful Lock needs an Unlock; false without a picture.
    bool Lock(SurfaceLock& out);
    void Unlock();
    void Fill(uint32_t bgra);

    // Read-back for tests: 0 outside the picture.
    uint32_t Pixel(int x, int y) const;
    int Width() const;
    int Height() const;

  private:
    mutable std::mutex m_mutex;  // held from Lock to Unlock
    std::vector<uint32_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace zr
