/*
 * Passes finished frames from the renderer to the front end. Publish fills the back frame under
 * m_backMutex, then briefly takes m_frontMutex to swap it into the front and raise the serial. The
 * front end only try-locks the front, so TryRead and TryTake either get the latest frame at once
 * or give up. The size and full-screen setters store atomics and call the resize handler only when
 * a value really changed. The ready handler is copied out under its own mutex and runs after both
 * frame locks are released.
 */
#include "present/DisplayFrameBuffer.h"

#include <utility>

namespace zr {

namespace {
// Stores `value` (negative as 0); true when that changed the word.
bool StoreChanged(std::atomic<int>& word, int value) {
    // exchange returns the old value, and comparing it with the clamped new one reports a real
    // change; e.g. storing -5 over 0 stores 0 and reports none.
    return word.exchange(value > 0 ? value : 0) != (value > 0 ? value : 0);
}
}  // namespace

void DisplayFrameBuffer::SetDisplaySize(int width, int height) {
    const bool w = StoreChanged(m_displayWidth, width);
    const bool h = StoreChanged(m_displayHeight, height);
    // Both values are stored before the handler runs, so it reads the new pair, and a change of
    // both gives one announcement.
    if (w || h) AnnounceResize();
}

void DisplayFrameBuffer::SetScreenSize(int width, int height) {
    const bool w = StoreChanged(m_screenWidth, width);
    const bool h = StoreChanged(m_screenHeight, height);
    if (w || h) AnnounceResize();
}

void DisplayFrameBuffer::SetFullScreen(bool full) {
    if (m_fullScreen.exchange(full) != full) AnnounceResize();
}

void DisplayFrameBuffer::SetResizeHandler(const void* owner, ReadyHandler handler) {
    std::lock_guard<std::mutex> guard(m_resizeMutex);
    m_resizeOwner = owner;
    m_resize = std::move(handler);
}

void DisplayFrameBuffer::ClearResizeHandler(const void* owner) {
    std::lock_guard<std::mutex> guard(m_resizeMutex);
    // A renderer clearing after another installed its handler leaves that other handler in place.
    if (m_resizeOwner != owner) return;
    m_resizeOwner = nullptr;
    m_resize = nullptr;
}

void DisplayFrameBuffer::AnnounceResize() {
    std::lock_guard<std::mutex> guard(m_resizeMutex);
    // Runs with m_resizeMutex held, so ClearResizeHandler waits for a running handler; the handler
    // must not set or clear the resize handler itself, as the mutex is not recursive.
    if (m_resize) m_resize();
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

void DisplayFrameBuffer::UsePixelMemory(FramePixelMemory* source) {
    std::lock_guard<std::mutex> back(m_backMutex);
    // Back before front, the same order Publish takes them in, so the two cannot lock each other
    // out.
    std::lock_guard<std::mutex> front(m_frontMutex);
    const FramePixelAllocator<uint32_t> from(source);
    for (DisplayFrame* f : {&m_back, &m_front}) {
        // The copy draws on the new source, and move assignment carries its allocator over, so
        // later resizes use it too.
        f->Pixels = FramePixels(f->Pixels.begin(), f->Pixels.end(), from);
    }
}

bool DisplayFrameBuffer::TryTake(DisplayFrame& into) {
    std::unique_lock<std::mutex> guard(m_frontMutex, std::try_to_lock);
    // Width 0 marks a front whose pixels were already taken; an equal serial means `into` already
    // holds this frame.
    if (!guard.owns_lock() || m_front.Serial == 0 || m_front.Width == 0 ||
        m_front.Serial == into.Serial)
        return false;
    // The front gets `into`'s old buffer; the next Publish swaps it to the back and resizes it.
    std::swap(into.Pixels, m_front.Pixels);
    into.Width = std::exchange(m_front.Width, 0);
    into.Height = std::exchange(m_front.Height, 0);
    into.Serial = m_front.Serial;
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
        // Copied so that the handler runs without m_handlerMutex held.
        ready = m_ready;
    }
    if (ready) ready();
}

}  // namespace zr
