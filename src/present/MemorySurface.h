#pragma once
// A video surface in memory: a BGRA picture and a BGRA image of the window's
// client area that Present stretches the picture into (nearest neighbour).
// Used headless by the command line and the tests, which read the window's
// pixels back.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "present/VideoSurface.h"

namespace zr {

class MemorySurface : public VideoSurface {
  public:
    MemorySurface(const Rect& window, int screenWidth, int screenHeight);

    Rect WindowRect() const override;
    int ScreenWidth() const override { return m_screenWidth; }
    int ScreenHeight() const override { return m_screenHeight; }
    void SetWindowRect(const Rect& window);
    // Presenting copies pixels into the window image unless turned off
    // (counting presents is then all it does).
    void SetCompose(bool compose) { m_compose.store(compose); }

    bool CreatePicture(int width, int height) override;
    bool HasPicture() const override;
    void ReleasePicture() override;
    bool Lock(SurfaceLock& out) override;
    void Unlock() override;
    void FillPicture(uint32_t bgra) override;
    void FillScreen(const Rect& screenRect, uint32_t bgra) override;
    bool Present(const Rect& source, const Rect& dest, bool mirrored) override;

    // Read-back for tests and statistics.
    uint32_t PicturePixel(int x, int y) const;
    uint32_t WindowPixel(int x, int y) const;  // client coordinates
    int PictureWidth() const;
    int PictureHeight() const;
    int PresentCount() const { return m_presents.load(); }
    Rect LastSource() const;
    Rect LastDest() const;
    bool LastMirrored() const;

  private:
    // Held from Lock to Unlock and while presenting, so that a present never
    // reads a picture being written.
    mutable std::mutex m_mutex;
    Rect m_window;
    int m_screenWidth;
    int m_screenHeight;
    std::vector<uint32_t> m_picture;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    std::vector<uint32_t> m_windowImage;
    std::atomic<bool> m_compose{true};
    std::atomic<int> m_presents{0};
    Rect m_lastSource;
    Rect m_lastDest;
    bool m_lastMirrored = false;
};

}  // namespace zr
