#pragma once
// The finished pictures of one display: the renderer (on its own thread)
// writes each picture — decoded, adjusted, stamped, rotated and boxed for the
// display's size, in the display's own pixels — into the back frame and
// publishes it; the front end takes the latest published frame when it
// paints, on its UI thread, without ever waiting for the renderer.
//
// The front end tells the buffer the display's size in device pixels
// (logical size x device pixel ratio) and the size of the screen that holds
// it (for full screen and the small-screen rules); the renderer reads both.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "present/FramePixelMemory.h"

namespace zr {

// A BGRA picture, rows top-down without padding.
struct DisplayFrame {
    int Width = 0;
    int Height = 0;
    FramePixels Pixels;
    uint64_t Serial = 0;  // 0: nothing published yet
};

class DisplayFrameBuffer {
  public:
    using ReadyHandler = std::function<void()>;

    // Front end side. A change of either size is announced to the renderer
    // (its resize handler), which redraws the picture for the new size.
    void SetDisplaySize(int width, int height);
    void SetScreenSize(int width, int height);
    // The display covers the whole screen (the front end's full screen).
    void SetFullScreen(bool full);
    // Called on the renderer's thread after each publish; a toolkit turns it
    // into a repaint request queued to its UI thread. Set it before playback.
    void SetReadyHandler(ReadyHandler handler);
    // Runs `use` on the latest published frame when the buffer is free at
    // once; false when the renderer holds it (paint the previous picture) or
    // nothing was published yet.
    bool TryRead(const std::function<void(const DisplayFrame&)>& use) const;
    // Takes the latest published frame into `into` without copying its
    // pixels (the front frame gets `into`'s old pixels and is left empty, so
    // only the one front end may take). False as TryRead is, or when `into`
    // already holds that frame.
    bool TryTake(DisplayFrame& into);
    uint64_t PublishedSerial() const { return m_serial.load(); }
    // The frames' pixels from now on come from `source` (null: ordinary
    // memory), which must outlive the buffer and every frame taken from it.
    // Set it before playback; a front end taking frames gives its own frame
    // the same source (FramePixelAllocator).
    void UsePixelMemory(FramePixelMemory* source);

    // Renderer side. The resize handler runs on the caller's thread of
    // SetDisplaySize/SetScreenSize; `owner` lets a renderer that goes away
    // remove its own handler and nobody else's.
    void SetResizeHandler(const void* owner, ReadyHandler handler);
    void ClearResizeHandler(const void* owner);
    int DisplayWidth() const { return m_displayWidth.load(); }
    int DisplayHeight() const { return m_displayHeight.load(); }
    int ScreenWidth() const { return m_screenWidth.load(); }
    int ScreenHeight() const { return m_screenHeight.load(); }
    bool FullScreen() const { return m_fullScreen.load(); }
    // Fills the back frame (sized width x height) and publishes it; `fill`
    // runs without the front lock held, the swap takes it briefly.
    void Publish(int width, int height, const std::function<void(DisplayFrame&)>& fill);

  private:
    std::atomic<int> m_displayWidth{0};
    std::atomic<int> m_displayHeight{0};
    std::atomic<int> m_screenWidth{0};
    std::atomic<int> m_screenHeight{0};
    std::atomic<bool> m_fullScreen{false};

    mutable std::mutex m_frontMutex;  // guards m_front
    DisplayFrame m_front;
    std::mutex m_backMutex;  // one publisher at a time
    DisplayFrame m_back;
    std::atomic<uint64_t> m_serial{0};

    void AnnounceResize();

    std::mutex m_handlerMutex;
    ReadyHandler m_ready;
    // Held while the resize handler runs, so a renderer that clears it can
    // be destroyed right after.
    std::mutex m_resizeMutex;
    const void* m_resizeOwner = nullptr;
    ReadyHandler m_resize;
};

}  // namespace zr
