/*
 * Holds one BGRA picture under a mutex. Create sizes it and fills it with black, and Lock hands
 * out its memory while keeping the mutex until Unlock. Fill, Pixel and the size getters take the
 * same mutex, so none of them runs while a locked caller writes.
 */
#include "present/PictureSurface.h"

#include <algorithm>

namespace zr {

bool PictureSurface::Create(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    std::lock_guard lock(m_mutex);
    m_pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    m_width = width;
    m_height = height;
    return true;
}

bool PictureSurface::HasPicture() const {
    std::lock_guard lock(m_mutex);
    return !m_pixels.empty();
}

void PictureSurface::Release() {
    std::lock_guard lock(m_mutex);
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    // Zero sizes make Pixel return 0 for every coordinate after release.
    m_width = m_height = 0;
}

bool PictureSurface::Lock(SurfaceLock& out) {
    m_mutex.lock();
    // Without a picture the mutex is released here, so only a true result needs an Unlock.
    if (m_pixels.empty()) {
        m_mutex.unlock();
        return false;
    }
    out.bits = reinterpret_cast<uint8_t*>(m_pixels.data());
    out.pitch = m_width * 4;
    out.width = m_width;
    out.height = m_height;
    out.bitsPerPixel = 32;
    return true;
}

void PictureSurface::Unlock() {
    m_mutex.unlock();
}

void PictureSurface::Fill(uint32_t bgra) {
    std::lock_guard lock(m_mutex);
    std::fill(m_pixels.begin(), m_pixels.end(), bgra);
}

uint32_t PictureSurface::Pixel(int x, int y) const {
    std::lock_guard lock(m_mutex);
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return m_pixels[static_cast<size_t>(y) * m_width + x];
}

int PictureSurface::Width() const {
    std::lock_guard lock(m_mutex);
    return m_width;
}

int PictureSurface::Height() const {
    std::lock_guard lock(m_mutex);
    return m_height;
}

}  // namespace zr
