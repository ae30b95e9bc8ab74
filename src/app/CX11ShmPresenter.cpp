/*
 * Puts finished BGRA pictures into a native X11 window through the MIT-SHM extension, on Qt's own
 * xcb connection. Create checks that the platform is xcb, that the extension is present, that the
 * window's visual takes our pixel layout and that the server can attach a local segment, and only
 * then builds a presenter. Show attaches a picture's segment on first use, sends a put that asks
 * for a completion event, marks the segment busy and paints black around the picture.
 * nativeEventFilter clears the busy mark when the matching completion arrives, and Finish falls
 * back to one round trip if it has not.
 */
#include "app/CX11ShmPresenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

#include "app/CX11SharedPixels.h"
#include "platform/Trace.h"

namespace zr::app {
namespace {

// xcb hands replies and errors back as malloc'd memory, so they are released with std::free.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Null on any other Qt platform; otherwise the connection Qt itself uses, so our requests
// interleave with the toolkit's.
xcb_connection_t* QtConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The extension data is cached by xcb after the first query; `present` false means the server
// lacks MIT-SHM.
const xcb_query_extension_reply_t* SharedMemoryExtension(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* shm = c ? xcb_get_extension_data(c, &xcb_shm_id) : nullptr;
    return shm && shm->present ? shm : nullptr;
}

// Our pixels are BGRA in memory: a 32-bit little-endian word 0x00RRGGBB.
bool TakesOurPixels(xcb_connection_t* c, xcb_window_t root, uint8_t depth, xcb_visualid_t visual) {
    // Three conditions: LSB-first image order, 32 bits per pixel at this depth (depth 24 stored in
    // 32 bits passes, 24 bits per pixel fails), and a TrueColor visual on this root with masks
    // 0xFF0000, 0xFF00 and 0xFF.
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool fourBytes = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) fourBytes = f.data->bits_per_pixel == 32;
    if (!fourBytes) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        if (s.data->root != root) continue;
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                           v.data->blue_mask == 0xFF;
        }
    }
    return false;
}

// Whether the server can attach a segment of ours (not so on a remote display).
bool ServerReadsOurMemory(xcb_connection_t* c) {
    // A one-page probe segment; attaching it read-only fails with an error when the server cannot
    // see this machine's memory.
    const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (id < 0) return false;
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    // Waits for the server's answer: one round trip at creation.
    Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 1)));
    // Marked for removal at once, so the probe segment disappears once the server detaches it
    // below.
    shmctl(id, IPC_RMID, nullptr);
    if (error) return false;
    xcb_shm_detach(c, seg);
    return true;
}

}  // namespace

bool CX11ShmPresenter::ServerShares() {
    return SharedMemoryExtension(QtConnection()) != nullptr;
}

std::unique_ptr<CX11ShmPresenter> CX11ShmPresenter::Create(uint32_t window,
                                                           const CX11SharedPixels& memory) {
    xcb_connection_t* c = QtConnection();
    const xcb_query_extension_reply_t* shm = SharedMemoryExtension(c);
    // Window 0 means the display has no native window yet.
    if (!shm || !window) return nullptr;
    Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!version || !geometry || !attributes ||
        !TakesOurPixels(c, geometry->root, geometry->depth, attributes->visual) ||
        !ServerReadsOurMemory(c))
        return nullptr;
    ZR_TRACE("video: X11 shared-memory presentation into window 0x%x", window);
    // The completion event code is the extension's first event plus the completion offset; the
    // constructor is private, hence the plain new.
    return std::unique_ptr<CX11ShmPresenter>(
        new CX11ShmPresenter(c, window, geometry->depth,
                             static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION), memory));
}

CX11ShmPresenter::CX11ShmPresenter(xcb_connection_t* connection, uint32_t window, uint8_t depth,
                                   uint8_t completionEvent, const CX11SharedPixels& memory)
    : m_connection(connection),
      m_window(window),
      m_depth(depth),
      m_completionEvent(completionEvent),
      m_memory(memory) {
    m_gc = xcb_generate_id(m_connection);
    // Values follow the mask bits in ascending order: foreground, then graphics exposures.
    // Foreground 0 is black on the TrueColor visuals accepted above.
    const uint32_t values[] = {0 /* black */, 0 /* no graphics exposures */};
    xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                  values);
    // Completion events come through Qt's native event filters, so without this no segment would
    // ever leave the busy state.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CX11ShmPresenter::~CX11ShmPresenter() {
    ZR_TRACE("video: %llu pictures put into window 0x%x, %llu waited for the server",
             static_cast<unsigned long long>(m_puts), m_window,
             static_cast<unsigned long long>(m_waits));
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    // The renderer may draw into these pixels again once we are gone.
    WaitForServer();
    // Detaching lets the server release segments the allocator has already given back.
    for (const auto& a : m_attached) xcb_shm_detach(m_connection, a.second.seg);
    xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
}

// The server's attachment of segment `id`, made the first time (one round trip).
CX11ShmPresenter::Attached* CX11ShmPresenter::AttachedFor(int id) {
    const auto it = m_attached.find(id);
    if (it != m_attached.end()) return &it->second;
    const xcb_shm_seg_t seg = xcb_generate_id(m_connection);
    // First use of a segment costs one round trip; a refused attach makes Show return false.
    Reply<xcb_generic_error_t> error(
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, seg, id, 1)));
    if (error) return nullptr;
    Attached& a = m_attached[id];
    a.seg = seg;
    return &a;
}

// Lets the server go of segments the renderer gave back (a resize): the
// memory goes away once the server detaches.
void CX11ShmPresenter::DetachGone() {
    for (auto it = m_attached.begin(); it != m_attached.end();) {
        // Segments the allocator no longer holds are detached; being marked for removal, their
        // memory is freed once the server lets go.
        if (m_memory.Holds(it->first)) {
            ++it;
            continue;
        }
        xcb_shm_detach(m_connection, it->second.seg);
        it = m_attached.erase(it);
    }
}

// One round trip: the server has handled every request sent before, so it
// reads no segment any more.
void CX11ShmPresenter::WaitForServer() {
    // GetInputFocus has a reply the server sends only after handling every earlier request,
    // including all puts.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    for (auto& a : m_attached) a.second.busy = false;
    ++m_waits;
}

void CX11ShmPresenter::Finish(const uint32_t* pixels) {
    // Null pixels give id -1, which matches no entry, so nothing is waited for.
    const int id = pixels ? m_memory.SegmentAt(pixels) : -1;
    const auto it = m_attached.find(id);
    if (it != m_attached.end() && it->second.busy) WaitForServer();
}

bool CX11ShmPresenter::Show(const uint32_t* pixels, int width, int height, int windowW,
                            int windowH) {
    DetachGone();
    if (!pixels || width <= 0 || height <= 0) {
        // An empty picture still counts as shown: the window goes black.
        ShowBlack(windowW, windowH);
        return true;
    }
    const int id = m_memory.SegmentAt(pixels);
    Attached* a = id >= 0 ? AttachedFor(id) : nullptr;
    if (!a) return false;
    // Source and destination are both width x height at the top left, read from offset 0 of the
    // segment; send_event 1 asks for the completion event.
    const xcb_void_cookie_t put = xcb_shm_put_image(
        m_connection, m_window, m_gc, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
        0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0, m_depth,
        XCB_IMAGE_FORMAT_Z_PIXMAP, 1, a->seg, 0);
    a->busy = true;
    // Kept so the filter clears busy only for the completion of this latest put.
    a->putSequence = put.sequence;
    FillAround(width, height, windowW, windowH);
    xcb_flush(m_connection);
    ++m_puts;
    return true;
}

void CX11ShmPresenter::ShowBlack(int windowW, int windowH) {
    FillAround(0, 0, windowW, windowH);
    xcb_flush(m_connection);
}

// Black right of and below a width x height picture.
void CX11ShmPresenter::FillAround(int width, int height, int windowW, int windowH) {
    xcb_rectangle_t r[2];
    uint32_t n = 0;
    // Example: a 640x360 picture in an 800x600 window gives a right strip at x=640, 160x600, and a
    // bottom strip at y=360, 640x240. With width 0 the first strip covers the whole window and the
    // second is skipped.
    if (windowW > width)
        r[n++] = {static_cast<int16_t>(width), 0, static_cast<uint16_t>(windowW - width),
                  static_cast<uint16_t>(windowH)};
    if (windowH > height && width > 0)
        r[n++] = {0, static_cast<int16_t>(height), static_cast<uint16_t>(std::min(width, windowW)),
                  static_cast<uint16_t>(windowH - height)};
    if (n) xcb_poly_fill_rectangle(m_connection, m_window, m_gc, n, r);
}

bool CX11ShmPresenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Masking with 0x7F drops the bit that marks events sent by another client.
    if ((event->response_type & 0x7F) != m_completionEvent) return false;
    const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
    for (auto& a : m_attached) {
        if (done->shmseg != a.second.seg) continue;
        // Completions for our segments are consumed (true); every other event goes on to Qt.
        if (a.second.busy && event->full_sequence == a.second.putSequence) a.second.busy = false;
        return true;
    }
    return false;
}

}  // namespace zr::app
