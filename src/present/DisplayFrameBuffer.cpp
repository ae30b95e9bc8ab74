#include "present/DisplayFrameBuffer.h"

#include <utility>

namespace zr {

void DisplayFrameBuffer::SetDisplaySize(int width, int height) {
    m_displayWidth.store(width > 0 ? width : 0);
    m_displayHeight.store(height > 0 ? height : 0);
}

void DisplayFrameBuffer::SetScreenSize(int width, int height) {
    m_screenWidth.store(width > 0 ? width : 0);
    m_screenHeight.store(height > 0 ? height : 0);
}

void DisplayFrameBuffer::SetReadyHandler(ReadyHandler handler) {
    std::lock_guard<std::mutex> guard(m_handlerMutex);
    m_ready = std::move(handler);
}

bool DisplayFrameBuffer::TryRead(const std::function<void(const DisplayFrame&)>& use) const {
    std::unique_lock<std::mutex> guard(m_frontMutex, std::try_to_lock);
    if (!guard.owns_lock() || m_front.Serial == 0) return false;
    use(m_front);
    return true;
}

void DisplayFrameBuffer::Publish(int width, int height,
                                 const std::function<void(DisplayFrame&)>& fill) {
    {
        std::lock_guard<std::mutex> back(m_backMutex);
        m_back.Width = width > 0 ? width : 0;
        m_back.Height = height > 0 ? height : 0;
        m_back.Pixels.resize(static_cast<size_t>(m_back.Width) * m_back.Height);
        fill(m_back);
        // The swap is the only moment the front is held on this side.
        std::lock_guard<std::mutex> front(m_frontMutex);
        m_back.Serial = m_serial.load() + 1;
        std::swap(m_front, m_back);
        m_serial.store(m_front.Serial);
    }
    ReadyHandler ready;
    {
        std::lock_guard<std::mutex> guard(m_handlerMutex);
        ready = m_ready;
    }
    if (ready) ready();
}

}  // namespace zr
