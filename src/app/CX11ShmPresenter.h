#pragma once
// Shows a video display's pictures in its own native X11 window through
// shared memory (the server's MIT-SHM extension): each picture is copied
// into one of two shared segments and the server reads it from there, so
// no picture goes through the toolkit's window backing store, and no round
// trip to the server is made per picture. Everything here runs on the UI
// thread. A segment is written again only once the server has said it read
// the put before (its completion event, which this filter watches for);
// should that not have come, one round trip makes sure.
//
// Create() returns null where this can't work (not X11, no MIT-SHM, an
// unusual visual); the display then paints through the toolkit.
#include <QAbstractNativeEventFilter>

#include <array>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace zr::app {

class CX11ShmPresenter : public QAbstractNativeEventFilter {
  public:
    // For the native window `window` of this application's X11 connection.
    static std::unique_ptr<CX11ShmPresenter> Create(uint32_t window);
    ~CX11ShmPresenter() override;
    CX11ShmPresenter(const CX11ShmPresenter&) = delete;
    CX11ShmPresenter& operator=(const CX11ShmPresenter&) = delete;

    uint32_t Window() const { return m_window; }
    // Puts the width x height BGRA picture (rows without padding) at the
    // window's top left and black over the rest of the windowW x windowH
    // window. A picture of the same serial as the last one is put again
    // without copying it (an expose). False when the server refused the
    // memory (the caller paints otherwise).
    bool Show(const uint32_t* pixels, int width, int height, uint64_t serial, int windowW,
              int windowH);
    // Black over the whole window (no picture yet).
    void ShowBlack(int windowW, int windowH);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    struct Segment {
        int id = -1;       // the system's shared memory id
        uint32_t seg = 0;  // the server's name for it (0: not attached)
        uint8_t* bytes = nullptr;
        size_t size = 0;
        bool busy = false;  // a put from it not yet read by the server
        uint32_t putSequence = 0;
        uint64_t serial = 0;  // the picture it holds
        int width = 0;
        int height = 0;
    };

    CX11ShmPresenter(xcb_connection_t* connection, uint32_t window, uint8_t depth,
                     uint8_t completionEvent);
    bool Attach(Segment& s, size_t bytes);
    void Release(Segment& s);
    void WaitForServer();
    void FillAround(int width, int height, int windowW, int windowH);

    xcb_connection_t* m_connection;
    uint32_t m_window;
    uint8_t m_depth;
    uint8_t m_completionEvent;
    uint32_t m_gc = 0;
    std::array<Segment, 2> m_segments;
    int m_next = 0;
    int m_last = -1;  // the segment put last
    uint64_t m_puts = 0;
    uint64_t m_waits = 0;
};

}  // namespace zr::app
