/*
 * Keeps two BGRA buffers under one mutex: a picture that callers write through Lock and Unlock or
 * FillPicture, and a window image sized to the window's client area. FillScreen and Present write
 * into the window image in client coordinates after clipping to the window rectangle. The
 * read-back methods take the same mutex, so they see whole updates. Present also counts each call
 * and records its arguments, whether or not it draws.
 */
#include "present/MemorySurface.h"

#include <algorithm>

namespace zr {

// A window with negative width or height gives an empty image rather than a product of negative
// sizes.
MemorySurface::MemorySurface(const Rect& window, int screenWidth, int screenHeight)
    : m_window(window),
      m_screenWidth(screenWidth),
      m_screenHeight(screenHeight),
      m_windowImage(static_cast<size_t>(std::max(0, window.Width())) *
                    std::max(0, window.Height())) {}

Rect MemorySurface::WindowRect() const {
    std::lock_guard lock(m_mutex);
    return m_window;
}

void MemorySurface::SetWindowRect(const Rect& window) {
    std::lock_guard lock(m_mutex);
    m_window = window;
    // The image is cleared to zero on each change, so pixels presented at the old size are
    // dropped.
    m_windowImage.assign(
        static_cast<size_t>(std::max(0, window.Width())) * std::max(0, window.Height()), 0);
}

bool MemorySurface::CreatePicture(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    std::lock_guard lock(m_mutex);
    m_picture.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    m_pictureWidth = width;
    m_pictureHeight = height;
    return true;
}

bool MemorySurface::HasPicture() const {
    std::lock_guard lock(m_mutex);
    return !m_picture.empty();
}

void MemorySurface::ReleasePicture() {
    std::lock_guard lock(m_mutex);
    m_picture.clear();
    m_picture.shrink_to_fit();
    m_pictureWidth = m_pictureHeight = 0;
}

bool MemorySurface::Lock(SurfaceLock& out) {
    // On success the mutex stays held until Unlock, so Present and every read-back block while the
    // caller writes the picture.
    m_mutex.lock();
    if (m_picture.empty()) {
        m_mutex.unlock();
        return false;
    }
    out.bits = reinterpret_cast<uint8_t*>(m_picture.data());
    out.pitch = m_pictureWidth * 4;
    out.width = m_pictureWidth;
    out.height = m_pictureHeight;
    out.bitsPerPixel = 32;
    return true;
}

void MemorySurface::Unlock() {
    m_mutex.unlock();
}

void MemorySurface::FillPicture(uint32_t bgra) {
    std::lock_guard lock(m_mutex);
    std::fill(m_picture.begin(), m_picture.end(), bgra);
}

void MemorySurface::FillScreen(const Rect& screenRect, uint32_t bgra) {
    std::lock_guard lock(m_mutex);
    // Intersects with the window and shifts to client coordinates: a window from left 100 to right
    // 400 and a rectangle from 50 to 150 give x0 0 and x1 50. A disjoint rectangle gives y1 <= y0
    // or a negative width, so nothing is drawn.
    const int x0 = std::max(screenRect.left, m_window.left) - m_window.left;
    const int x1 = std::min(screenRect.right, m_window.right) - m_window.left;
    const int y0 = std::max(screenRect.top, m_window.top) - m_window.top;
    const int y1 = std::min(screenRect.bottom, m_window.bottom) - m_window.top;
    for (int y = y0; y < y1; ++y)
        std::fill_n(m_windowImage.begin() + static_cast<size_t>(y) * m_window.Width() + x0,
                    std::max(0, x1 - x0), bgra);
}

bool MemorySurface::Present(const Rect& source, const Rect& dest, bool mirrored) {
    std::lock_guard lock(m_mutex);
    // These are counted and recorded before any check, so a call that draws nothing still shows in
    // PresentCount and the Last* values.
    m_presents.fetch_add(1);
    m_lastSource = source;
    m_lastDest = dest;
    m_lastMirrored = mirrored;
    if (m_picture.empty() || source.Empty() || dest.Empty()) return false;
    if (!m_compose.load()) return true;
    const int winW = m_window.Width();
    const int srcW = source.Width();
    const int srcH = source.Height();
    for (int y = std::max(dest.top, m_window.top); y < std::min(dest.bottom, m_window.bottom);
         ++y) {
        // Nearest neighbour by integer division in 64 bits so the product cannot overflow: a
        // 288-row source shown in 576 rows maps dest row offset 3 to source row 1.
        int sy = source.top +
                 static_cast<int>(static_cast<long long>(y - dest.top) * srcH / dest.Height());
        // Flipping rows here and columns below turns the picture by 180 degrees.
        if (mirrored) sy = source.bottom - 1 - (sy - source.top);
        // Rows or columns that fall outside the picture are skipped, leaving those window pixels
        // as they were.
        if (sy < 0 || sy >= m_pictureHeight) continue;
        uint32_t* row = m_windowImage.data() + static_cast<size_t>(y - m_window.top) * winW;
        const uint32_t* src = m_picture.data() + static_cast<size_t>(sy) * m_pictureWidth;
        for (int x = std::max(dest.left, m_window.left); x < std::min(dest.right, m_window.right);
             ++x) {
            int sx = source.left +
                     static_cast<int>(static_cast<long long>(x - dest.left) * srcW / dest.Width());
            if (mirrored) sx = source.right - 1 - (sx - source.left);
            if (sx < 0 || sx >= m_pictureWidth) continue;
            row[x - m_window.left] = src[sx];
        }
    }
    return true;
}

uint32_t MemorySurface::PicturePixel(int x, int y) const {
    std::lock_guard lock(m_mutex);
    if (x < 0 || y < 0 || x >= m_pictureWidth || y >= m_pictureHeight) return 0;
    return m_picture[static_cast<size_t>(y) * m_pictureWidth + x];
}

uint32_t MemorySurface::WindowPixel(int x, int y) const {
    std::lock_guard lock(m_mutex);
    if (x < 0 || y < 0 || x >= m_window.Width() || y >= m_window.Height()) return 0;
    return m_windowImage[static_cast<size_t>(y) * m_window.Width() + x];
}

int MemorySurface::PictureWidth() const {
    std::lock_guard lock(m_mutex);
    return m_pictureWidth;
}

int MemorySurface::PictureHeight() const {
    std::lock_guard lock(m_mutex);
    return m_pictureHeight;
}

Rect MemorySurface::LastSource() const {
    std::lock_guard lock(m_mutex);
    return m_lastSource;
}

Rect MemorySurface::LastDest() const {
    std::lock_guard lock(m_mutex);
    return m_lastDest;
}

bool MemorySurface::LastMirrored() const {
    std::lock_guard lock(m_mutex);
    return m_lastMirrored;
}

}  // namespace zr
