#pragma once
// Shows a video display's pictures in its own native X11 window through
// shared memory (the server's MIT-SHM extension): the renderer draws each
// picture straight into a shared segment (CX11SharedPixels) and the server
// reads it from there, so no picture is copied into the toolkit's backing
// store, and no round trip to the server is made per picture. Everything
// here runs on the UI thread. A picture's memory goes back to the renderer
// only once the server has said it read the put before (its completion
// event, which this filter watches for); should that not have come, one
// round trip makes sure.
//
// Create() returns null where this can't work (not X11, no MIT-SHM, an
// unusual visual, a server that can't read our memory); the display then
// paints through the toolkit.
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <memory>
#include <unordered_map>

struct xcb_connection_t;

namespace zr::app {

class CX11SharedPixels;

class CX11ShmPresenter : public QAbstractNativeEventFilter {
  public:
    // Whether the application runs on an X server with MIT-SHM.
    static bool ServerShares();
    // For the native window `window`; the pictures come from `memory`.
    static std::unique_ptr<CX11ShmPresenter> Create(uint32_t window,
                                                    const CX11SharedPixels& memory);
    ~CX11ShmPresenter() override;
    CX11ShmPresenter(const CX11ShmPresenter&) = delete;
    CX11ShmPresenter& operator=(const CX11ShmPresenter&) = delete;

    uint32_t Window() const { return m_window; }
    // Puts the width x height BGRA picture (rows without padding, from the
    // shared memory) at the window's top left and black over the rest of the
    // windowW x windowH window. False when the picture is not in shared
    // memory or the server refused it (the caller paints otherwise).
    bool Show(const uint32_t* pixels, int width, int height, int windowW, int windowH);
    // Black over the whole window (no picture yet).
    void ShowBlack(int windowW, int windowH);
    // Before `pixels` go back to the renderer: the server has read them.
    void Finish(const uint32_t* pixels);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    struct Attached {
        uint32_t seg = 0;   // the server's name for the segment
        bool busy = false;  // a put from it not yet read by the server
        uint32_t putSequence = 0;
    };

    CX11ShmPresenter(xcb_connection_t* connection, uint32_t window, uint8_t depth,
                     uint8_t completionEvent, const CX11SharedPixels& memory);
    Attached* AttachedFor(int id);
    void DetachGone();
    void WaitForServer();
    void FillAround(int width, int height, int windowW, int windowH);

    xcb_connection_t* m_connection;
    uint32_t m_window;
    uint8_t m_depth;
    uint8_t m_completionEvent;
    const CX11SharedPixels& m_memory;
    uint32_t m_gc = 0;
    std::unordered_map<int, Attached> m_attached;  // segment id -> the server's
    uint64_t m_puts = 0;
    uint64_t m_waits = 0;
};

}  // namespace zr::app
