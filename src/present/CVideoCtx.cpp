#include "present/CVideoCtx.h"

#include <chrono>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/Trace.h"
#include "present/CDisplayGeometry.h"
#include "present/COverlayController.h"
#include "present/CSnapshot.h"
#include "present/CSurfaceText.h"
#include "present/DisplayCompositor.h"

namespace zr {
namespace {

constexpr uint32_t kBlack = DisplayCompositor::kBlack;
constexpr uint32_t kGreen = 0x00FF00;

// The scaler wants the plain YUV formats with the range given separately.
AVPixelFormat PlainFormat(int format, bool& fullRange) {
    fullRange = true;
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            return AV_PIX_FMT_YUV411P;
        default:
            fullRange = false;
            return static_cast<AVPixelFormat>(format);
    }
}

double SampleMeanLuma(const AVFrame* picture) {
    if (!picture->data[0]) return 0;
    uint64_t sum = 0;
    uint64_t n = 0;
    for (int y = 0; y < picture->height; y += 16) {
        const uint8_t* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < picture->width; x += 16, ++n) sum += row[x];
    }
    return n ? static_cast<double>(sum) / n : 0;
}

std::string NoticeName(const std::string& name) {
    return name.size() >= 35 ? name.substr(0, 34) + ".." : name;
}

}  // namespace

CVideoCtx::CVideoCtx(PresentHost& owner) : m_owner(owner), m_settings(owner.Settings()) {
    FFCodec::InstallLogRouting();
    std::memset(&m_kept, 0, sizeof m_kept);
}

CVideoCtx::~CVideoCtx() {
    StopAndJoin();
    std::lock_guard lock(m_lock);
    if (m_display) m_display->ClearResizeHandler(this);
    FreeScaler();
    m_codec.CloseDecoder();
}

int32_t CVideoCtx::BrightnessValue(int32_t percent) {
    // The product wraps in 32 bits as the controller's arithmetic does.
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(percent) * 65536u);
    return static_cast<int32_t>((static_cast<int64_t>(product) + 50) / 100);
}

int32_t CVideoCtx::ContrastOrSaturationValue(int32_t percent) {
    const auto product = static_cast<int32_t>((static_cast<uint32_t>(percent) + 100u) * 65536u);
    return static_cast<int32_t>((static_cast<int64_t>(product) + 50) / 100);
}

const char* CVideoCtx::SpeedLabel(int displayIndex) {
    static constexpr const char* kLabels[] = {"X0", "X1",   "X2",   "X3",   "X4",
                                              "X5", "X1/2", "X1/3", "X1/4", "X1/5"};
    if (displayIndex < 0 || displayIndex > 9) return "";
    return kLabels[displayIndex];
}

bool CVideoCtx::SetupDisplay(DisplayFrameBuffer* display, int channelIndex) {
    std::lock_guard lock(m_lock);
    if (m_display && m_display != display) m_display->ClearResizeHandler(this);
    m_display = display;
    m_channel = channelIndex;
    // A resized display gets its picture again at the new size.
    if (m_display) m_display->SetResizeHandler(this, [this] { Refresh(); });
    if (!m_picture.HasPicture() && !m_picture.Create(m_surfaceWidth, m_surfaceHeight)) {
        ZR_TRACE("CVideoCtx: can't create DirectDraw Object...");
        return false;
    }
    if (!m_codec.DecoderOpen()) {
        if (!m_codec.InitDecoder(AV_CODEC_ID_MJPEG)) {
            ZR_TRACE("CVideoCtx: avcodec_find_decoder() Failed...");
            return false;
        }
        if (!m_codec.OpenDecoder()) {
            ZR_TRACE("CVideoCtx:avcodec_open() Failed...");
            return false;
        }
        m_codecType = FFCodec::kTypeMjpeg;
    }
    return true;
}

bool CVideoCtx::Init(DisplayFrameBuffer* display, int tag, int channelIndex) {
    m_tag = tag;
    if (!SetupDisplay(display, channelIndex)) return false;
    return Start();
}

void CVideoCtx::Stop(unsigned ms) {
    {
        // The flag is cleared under the request lock so the thread can't miss it.
        std::lock_guard guard(m_refreshMutex);
        ClearRunning();
    }
    m_refreshCv.notify_all();
    CMyThread::Stop(ms);
}

int CVideoCtx::Run() {
    std::unique_lock guard(m_refreshMutex);
    while (IsRunning()) {
        m_refreshCv.wait(guard, [this] { return m_refreshWanted || !IsRunning(); });
        if (!IsRunning()) break;
        m_refreshWanted = false;
        guard.unlock();
        ServeRefresh();
        m_refreshesServed.fetch_add(1);
        guard.lock();
    }
    return 0;
}

void CVideoCtx::Refresh() {
    {
        std::lock_guard guard(m_refreshMutex);
        m_refreshWanted = true;
    }
    m_refreshCv.notify_all();
}

// The display's own rectangle; until the front end gave its size, the
// picture's natural size.
Rect CVideoCtx::DisplayRect() const {
    const int w = m_display ? m_display->DisplayWidth() : 0;
    const int h = m_display ? m_display->DisplayHeight() : 0;
    if (w > 0 && h > 0) return Rect{0, 0, w, h};
    return Rect{0, 0, m_surfaceWidth, m_surfaceHeight};
}

bool CVideoCtx::FullScreenNow(const Rect& window, int screenWidth, int screenHeight) const {
    return (m_display && m_display->FullScreen()) ||
           CDisplayGeometry::IsFullScreen(window, screenWidth, screenHeight);
}

void CVideoCtx::ScreenSize(int& width, int& height) const {
    width = m_display ? m_display->ScreenWidth() : 0;
    height = m_display ? m_display->ScreenHeight() : 0;
}

CVideoCtx::PresentReport CVideoCtx::LastPresent() const {
    std::lock_guard guard(m_presentMutex);
    return m_lastPresent;
}

CSnapshot* CVideoCtx::SnapshotState() const {
    CSnapshot* own = m_snapshot.load();
    return own ? own : m_owner.Snapshot();
}

void CVideoCtx::SetFrameObserver(FrameObserver observer) {
    std::lock_guard lock(m_observerMutex);
    m_observer = std::move(observer);
}

bool CVideoCtx::Init_FFM_Codec(int frameType) {
    FreeScaler();
    m_codec.CloseDecoder();
    if (!m_codec.InitDecoder(FFCodec::CodecIdForType(frameType))) {
        ZR_TRACE("CVideoCtx::Init_FFM_Codec avcodec_find_decoder() Failed...");
        return false;
    }
    if (!m_codec.OpenDecoder()) {
        ZR_TRACE("CVideoCtx::Init_FFM_Codec avcodec_open() Failed...");
        return false;
    }
    m_codecType = frameType;
    m_keyWidth = m_keyHeight = 0;
    return true;
}

void CVideoCtx::FreeScaler() {
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_scalerFormat = -1;
}

int CVideoCtx::ProcessFrame(const _frame_t& frame) {
    std::lock_guard lock(m_lock);
    return RenderLocked(frame, true);
}

void CVideoCtx::KeepFrame(const _frame_t& frame) {
    if (frame.Data != m_keptData.data() && frame.Data && frame.fsize > 0)
        m_keptData.assign(frame.Data, frame.Data + frame.fsize);
    if (&frame != &m_kept) std::memcpy(&m_kept, &frame, sizeof m_kept);
    m_kept.Data = m_keptData.data();
    m_kept.fsize = static_cast<int32_t>(m_keptData.size());
    m_haveKept = frame.Data && frame.fsize > 0;
}

int CVideoCtx::RenderLocked(const _frame_t& frame, bool announce) {
    FrameReport report;
    report.frameNumber = frame.FrameNumber;
    report.time = frame.Time;
    // Codec-private data only ever come as a length here (the address word
    // can't carry a pointer); a change of either re-creates the decoder.
    if (frame.ftype != m_codecType || frame.PrivateSize != m_privateSize ||
        !m_codec.DecoderOpen()) {
        m_privateSize = frame.PrivateSize;
        Init_FFM_Codec(frame.ftype);
    }
    KeepFrame(frame);
    m_pictureFrameOnly = false;
    // A frame drawn again is no news to the user interface.
    if (announce) {
        m_owner.PostToUI(msg::kFramePos, frame.FrameNumber);
        PostGps(frame);
    }
    CSnapshot* snapshot = SnapshotState();
    if (snapshot && snapshot->Requested(m_channel)) m_settings.rebuildScaler.store(2);

    const bool ok = DecodeScaleDraw(m_kept, report);
    if (ok) {
        if (m_settings.rebuildScaler.load() > 0) m_settings.rebuildScaler.fetch_sub(1);
        const int code =
            CDisplayGeometry::ResolutionCode(m_decodedWidth.load(), m_decodedHeight.load());
        m_resolutionCode.store(code);
        if (m_settings.presentEnabled.load()) {
            if (!m_presentedDirect) Present(m_rcWindow, code, m_settings.channelSelect.load());
            report.presented = true;
        }
    }
    report.result = ok ? 0 : 1;
    {
        std::lock_guard lock(m_observerMutex);
        if (m_observer) m_observer(report);
    }
    return report.result;
}

void CVideoCtx::PostGps(const _frame_t& frame) {
    switch (frame.GpsState) {
        case 3:
            ZR_TRACE("ProcMJPEGVop2: GPSClear(%f,%f)", frame.Latitude, frame.Longitude);
            m_owner.PostToUI(msg::kGpsClear, 0);
            break;
        case 1:
        case 2: {
            auto notice = std::make_shared<msg::GpsNotice>();
            notice->FrameNumber = frame.FrameNumber;
            notice->Valid = frame.GpsState == 1 ? 1 : 0;
            if (notice->Valid) {
                notice->Latitude = frame.Latitude;
                notice->Longitude = frame.Longitude;
                notice->Speed = frame.Speed;
                notice->Direction = frame.Direction;
            }
            m_owner.PostToUI(msg::kGpsInfo, 0, std::move(notice));
            break;
        }
        default:
            break;
    }
}

int CVideoCtx::ReducedDecodeFor(int fullW, int fullH, int destW, int destH) {
    if (fullW <= 0 || fullH <= 0 || destW <= 0 || destH <= 0) return 0;
    int n = 0;
    while (n < 3 && (fullW >> (n + 1)) >= destW && (fullH >> (n + 1)) >= destH) ++n;
    return n;
}

// The reduction for the picture size last shown: none for a snapshot (it
// takes the whole picture), for a half-height picture (its stamp is drawn
// into the decoded picture) or before the size is known.
int CVideoCtx::WantedReducedDecode(int fullW, int fullH) const {
    if (m_codecType != FFCodec::kTypeMjpeg || !m_scaler) return 0;
    if (CDisplayGeometry::IsHalfHeight(fullW, fullH)) return 0;
    CSnapshot* snapshot = SnapshotState();
    if (snapshot && snapshot->Requested(m_channel)) return 0;
    return ReducedDecodeFor(fullW, fullH, m_destWidth, m_destHeight);
}

bool CVideoCtx::DecodeScaleDraw(const _frame_t& frame, FrameReport& report, bool again) {
    const auto start = std::chrono::steady_clock::now();
    // A picture shown at half size or less is decoded at that size, which
    // costs a fraction of a full decode and scale.
    m_codec.SetReducedDecode(WantedReducedDecode(m_decodedWidth.load(), m_decodedHeight.load()));
    AVFrame* picture = m_codec.DecodeVideo(frame.Data, frame.fsize);
    m_rotate = m_settings.rotate180.load() != 0;
    const int stretch = m_settings.stretch.load();
    const bool stretchChanged = stretch != m_lastStretch;
    m_lastStretch = stretch;
    if (!picture) return false;
    // The picture's own size, whatever it was decoded at.
    const int srcW = m_codec.ReducedDecode() ? m_codec.CodedWidth() : picture->width;
    const int srcH = m_codec.ReducedDecode() ? m_codec.CodedHeight() : picture->height;
    report.meanLuma = SampleMeanLuma(picture);

    const Rect window = DisplayRect();
    int screenW = 0, screenH = 0;
    ScreenSize(screenW, screenH);
    const bool full = FullScreenNow(window, screenW, screenH);
    const bool rebuild = !m_scaler || window.Width() != m_keyWindow.Width() ||
                         window.Height() != m_keyWindow.Height() || srcW != m_keyWidth ||
                         srcH != m_keyHeight || m_settings.rebuildScaler.load() != 0 ||
                         stretchChanged || picture->width != m_scaledFromWidth ||
                         picture->height != m_scaledFromHeight;
    if (rebuild) {
        m_picture.Fill(kBlack);
        m_keyWindow = window;
        m_keyWidth = srcW;
        m_keyHeight = srcH;
        m_rcWindow = full ? Rect{0, 0, srcW, srcH} : window;
        ZR_TRACE("if (!Init_FFM_Buf())");
    } else if (full) {
        if (stretch || screenW >= srcW) {
            m_rcWindow = Rect{0, 0, srcW, srcH};
        } else {
            const int bottom = srcW == 1280 && srcH == 480 ? static_cast<int>(0.8 * srcH) - 4
                                                           : screenW / 16 * 9 - 4;
            m_rcWindow = Rect{0, 0, screenW - 4, bottom};
        }
        ZR_TRACE("v_rcWindow.right = %d v_rcWindow.left = %d", m_rcWindow.right, m_rcWindow.left);
        ZR_TRACE("v_rcWindow.top = %d v_rcWindow.bottom = %d", m_rcWindow.top, m_rcWindow.bottom);
    }

    m_surfaceWidth = srcW;
    m_surfaceHeight = srcH;
    m_settings.displayWidth.store(srcW);
    m_settings.displayHeight.store(srcH);
    bool created = false;
    if (!EnsureSurface(srcW, srcH, created)) return false;
    // The scaler is made for one picture format and destination.
    if ((rebuild || created || m_scalerFormat != picture->format) && !Init_FFM_Buf()) return false;
    // The picture is now shown larger than it was decoded (the display grew):
    // decode it again at the size it needs.
    if (!again && WantedReducedDecode(srcW, srcH) < m_codec.ReducedDecode()) {
        m_codec.SetReducedDecode(WantedReducedDecode(srcW, srcH));
        m_decodedWidth.store(srcW);
        m_decodedHeight.store(srcH);
        return DecodeScaleDraw(frame, report, true);
    }

    PresentPlan direct;
    m_presentedDirect = PlanDirectPresent(srcW, srcH, direct);
    if (m_presentedDirect) {
        PresentDirect(picture, frame, srcW, srcH, direct);
        m_directFrames.fetch_add(1);
    } else if (!ScaleInto(picture, frame)) {
        return false;
    }
    m_pictureBehind = m_presentedDirect;
    report.decodeNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    if (!m_presentedDirect) DrawStatus(frame, srcW, srcH);
    m_decodedWidth.store(srcW);
    m_decodedHeight.store(srcH);
    return true;
}

bool CVideoCtx::EnsureSurface(int srcWidth, int srcHeight, bool& created) {
    created = false;
    // A surface smaller than the picture would be written past its end.
    const bool need =
        !m_picture.HasPicture() || m_picture.Width() < srcWidth || m_picture.Height() < srcHeight;
    if (!need) return true;
    int w = srcWidth;
    int h = srcHeight;
    if (srcWidth == 1280 && srcHeight == 720) {
        w = 1280;
        h = 720;
    } else if (static_cast<int64_t>(srcHeight) * 1280 > static_cast<int64_t>(srcWidth) * 720) {
        w = srcHeight * 1280 / 720;  // the 16:9 box around a taller picture
    }
    m_settings.displayWidth.store(w);
    m_settings.displayHeight.store(h);
    if (!m_picture.Create(w, h)) {
        ZR_TRACE("CVideoCtx: can't create DirectDraw Object...");
        return false;
    }
    created = true;
    return true;
}

bool CVideoCtx::Init_FFM_Buf() {
    AVFrame* picture = m_codec.Picture();
    if (!picture || picture->width <= 0) return false;
    const bool reduced = m_codec.ReducedDecode() > 0;
    const int srcW = reduced ? m_codec.CodedWidth() : picture->width;
    const int srcH = reduced ? m_codec.CodedHeight() : picture->height;
    const Rect window = DisplayRect();
    int screenW = 0, screenH = 0;
    ScreenSize(screenW, screenH);
    const bool full = FullScreenNow(window, screenW, screenH);
    if (m_rcWindow.Empty()) m_rcWindow = full ? Rect{0, 0, srcW, srcH} : window;
    m_rcWindow = CDisplayGeometry::FitToSource(m_rcWindow, srcW, srcH);
    CDisplayGeometry::DestinationSize(m_rcWindow, srcW, srcH, full, m_settings.stretch.load() != 0,
                                      screenW, screenH, m_destWidth, m_destHeight);
    FreeScaler();
    m_settings.textAreaWidth.store(m_destWidth);
    m_settings.textAreaHeight.store(m_destHeight);

    SurfaceLock lock;
    if (m_picture.Lock(lock)) {
        // Never scale past the surface.
        m_destWidth = std::min(m_destWidth, lock.width);
        m_destHeight = std::min(m_destHeight, lock.height);
        bool fullRange = false;
        const AVPixelFormat src = PlainFormat(picture->format, fullRange);
        const AVPixelFormat dst = lock.bitsPerPixel == 16   ? AV_PIX_FMT_RGB565LE
                                  : lock.bitsPerPixel == 32 ? AV_PIX_FMT_BGRA
                                                            : AV_PIX_FMT_NONE;
        if (dst != AV_PIX_FMT_NONE && m_destWidth > 0 && m_destHeight > 0)
            m_scaler = sws_getContext(picture->width, picture->height, src, m_destWidth,
                                      m_destHeight, dst, SWS_AREA, nullptr, nullptr, nullptr);
        m_scaledFromWidth = picture->width;
        m_scaledFromHeight = picture->height;
        m_picture.Unlock();
        if (m_scaler) {
            m_scalerFormat = picture->format;
            // The decoder's range, then the user's colour for every frame.
            int* inv = nullptr;
            int* table = nullptr;
            int srcRange = 0, dstRange = 0, b = 0, c = 0, s = 0;
            if (sws_getColorspaceDetails(m_scaler, &inv, &srcRange, &table, &dstRange, &b, &c,
                                         &s) >= 0)
                sws_setColorspaceDetails(m_scaler, inv, fullRange ? 1 : srcRange, table, dstRange,
                                         b, c, s);
            ApplyColour();
        }
    }
    if (!m_scaler) {
        ZR_TRACE("CVideoCtx: Cannot init context!");
        return false;
    }
    return true;
}

void CVideoCtx::ApplyColour() {
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, b = 0, c = 0, s = 0;
    if (!m_scaler ||
        sws_getColorspaceDetails(m_scaler, &inv, &srcRange, &table, &dstRange, &b, &c, &s) < 0)
        return;
    const int32_t nb = BrightnessValue(m_settings.brightness.load());
    const int32_t nc = ContrastOrSaturationValue(m_settings.contrast.load());
    const int32_t ns = ContrastOrSaturationValue(m_settings.saturation.load());
    // Rebuilding the tables costs more than a frame's worth of pixels; only
    // do it when the values moved.
    if (nb == b && nc == c && ns == s) return;
    sws_setColorspaceDetails(m_scaler, inv, srcRange, table, dstRange, nb, nc, ns);
}

bool CVideoCtx::ScaleInto(AVFrame* picture, const _frame_t& frame) {
    SurfaceLock lock;
    if (!m_picture.Lock(lock)) return true;  // a failed lock leaves the surface alone
    if (lock.bitsPerPixel == 12 || lock.bitsPerPixel == 16 || lock.bitsPerPixel == 32)
        ScaleTo(picture, frame, lock);
    m_picture.Unlock();
    return true;
}

void CVideoCtx::ScaleTo(AVFrame* picture, const _frame_t& frame, const SurfaceLock& target) {
    if (m_codec.ReducedDecode() == 0 &&
        CDisplayGeometry::IsHalfHeight(picture->width, picture->height) &&
        av_frame_make_writable(picture) >= 0) {
        YuvPlanes planes = YuvPlanes::Of(picture);
        COverlayController::StampHalfHeight(m_text, planes,
                                            COverlayController::DisplayStamp(frame.Time));
    }
    uint8_t* dst[4] = {target.bits, nullptr, nullptr, nullptr};
    int dstStride[4] = {target.pitch, 0, 0, 0};
    // The colour of this very picture: a paused picture drawn again after
    // a change shows the new values at once.
    ApplyColour();
    sws_scale(m_scaler, picture->data, picture->linesize, 0, picture->height, dst, dstStride);
}

void CVideoCtx::DrawStatus(const _frame_t& frame, int srcWidth, int srcHeight) {
    CSnapshot* snapshot = SnapshotState();
    if (snapshot && snapshot->Requested(m_channel)) {
        SurfaceLock grab;
        const bool locked = m_picture.Lock(grab);
        std::string name;
        const bool ok = snapshot->TakeFor(m_channel, locked ? &grab : nullptr, frame, srcWidth,
                                          srcHeight, name);
        if (locked) m_picture.Unlock();
        if (ok && snapshot->AutoName()) {
            m_noticeShown = true;
            m_noticeCounter = 0;
            m_noticeName = name;
        }
    }
    if (!StatusTextWanted(frame)) return;
    SurfaceLock lock;
    if (!m_picture.Lock(lock)) return;
    DrawStatusText(lock, frame, srcWidth, srcHeight);
    m_picture.Unlock();
}

bool CVideoCtx::StatusTextWanted(const _frame_t& frame) const {
    const int speed = frame.SpeedIndex;
    return m_noticeShown || (speed >= 2 && speed <= 9 && !m_settings.stopped.load());
}

// The snapshot notice and the speed label onto the scaled picture at `target`.
void CVideoCtx::DrawStatusText(SurfaceLock& target, const _frame_t& frame, int srcWidth,
                               int srcHeight) {
    if (!StatusTextWanted(frame)) return;
    const int speed = frame.SpeedIndex;
    const bool label = speed >= 2 && speed <= 9 && !m_settings.stopped.load();
    const int areaW = m_settings.textAreaWidth.load();
    const int areaH = m_settings.textAreaHeight.load();
    CSurfaceText text(m_text, target, areaW, areaH, m_rotate);
    if (m_noticeShown) {
        FontSpec font;
        font.pixelHeight = CTextRenderer::PointsToPixels(srcWidth < 1024 ? 19.6 : 28.0);
        text.Draw(NoticeName(m_noticeName), font, 20, 20, kGreen);
        text.Draw("file save ok", font, 20, srcWidth < 1024 ? 48 : 60, kGreen);
        if (++m_noticeCounter > 60) {
            m_noticeCounter = 0;
            m_noticeShown = false;
            if (CSnapshot* snapshot = SnapshotState()) snapshot->ClearDone(m_channel);
        }
    }
    if (label) {
        FontSpec font;
        font.bold = true;
        font.pixelHeight = CTextRenderer::PointsToPixels(m_settings.labelFontSize.load() / 10.0);
        const int x = m_settings.channelSelect.load() == 1 ? areaW / 2 - 60 : areaW - 60;
        const int y = srcWidth < 640 || srcHeight < 480 ? 4 : 16;
        text.Draw(SpeedLabel(speed), font, x, y, kGreen);
    }
}

// Where a picture of srcW x srcH (scaled to m_destWidth x m_destHeight) is
// shown in the display: the rectangle of the scaled picture and the
// display's rectangle it goes to.
CVideoCtx::PresentPlan CVideoCtx::PlanPresent(const Rect& given, int code, int channelSelect,
                                              int srcW, int srcH) const {
    PresentPlan plan;
    plan.window = DisplayRect();
    int screenW = 0, screenH = 0;
    ScreenSize(screenW, screenH);
    const bool full = FullScreenNow(plan.window, screenW, screenH);
    plan.dest =
        full ? plan.window : CDisplayGeometry::BoxWindowed(plan.window, code, channelSelect);
    plan.source = CDisplayGeometry::SourceRect(given, plan.dest, code, channelSelect);
    if (full) {
        // The whole scaled picture (or the chosen channel's half) fills the
        // screen: stretched, or as large as it goes keeping its shape.
        plan.source = Rect{0, 0, m_destWidth, m_destHeight};
        if (CDisplayGeometry::IsSideBySide(srcW, srcH) && channelSelect == 1)
            plan.source.right = m_destWidth / 2;
        if (CDisplayGeometry::IsSideBySide(srcW, srcH) && channelSelect == 2)
            plan.source.left = m_destWidth / 2;
        if (!m_settings.stretch.load())
            plan.dest =
                CDisplayGeometry::FullScreenBox(screenW, screenH, srcW, srcH, channelSelect);
    }
    // Only the scaled picture holds pixels of this frame.
    plan.source.right = std::min(plan.source.right, std::max(m_destWidth, plan.source.left + 1));
    plan.source.bottom = std::min(plan.source.bottom, std::max(m_destHeight, plan.source.top + 1));
    return plan;
}

void CVideoCtx::Present(const Rect& given, int code, int channelSelect) {
    const PresentPlan plan =
        PlanPresent(given, code, channelSelect, m_decodedWidth.load(), m_decodedHeight.load());
    {
        std::lock_guard guard(m_presentMutex);
        m_lastPresent = PresentReport{plan.source, plan.dest, m_rotate};
    }
    if (!m_display) return;
    // Every frame is whole: black wherever the picture is not, so a change of
    // resolution or channel selection never leaves old pixels behind.
    SurfaceLock picture;
    const bool locked = m_picture.Lock(picture);
    m_display->Publish(plan.window.Width(), plan.window.Height(), [&](DisplayFrame& out) {
        if (locked)
            DisplayCompositor::Compose(picture, plan.source, plan.dest, m_rotate, out);
        else
            std::fill(out.Pixels.begin(), out.Pixels.end(), kBlack);
    });
    if (locked) m_picture.Unlock();
}

// A frame shown 1:1 (the scaled picture from its top left corner, unturned,
// the whole scaled picture fitting in the display where it is put) can be
// scaled straight into the display's frame, which saves copying every pixel
// from the picture. Not while a snapshot is asked for (it reads the
// picture), and only where the frame's rows line up as the picture's do (16
// bytes), so the scaler writes the very same pixels.
bool CVideoCtx::PlanDirectPresent(int srcW, int srcH, PresentPlan& plan) const {
    if (!m_directPresent.load() || !m_display || !m_settings.presentEnabled.load() || m_rotate ||
        m_forcePicture)
        return false;
    CSnapshot* snapshot = SnapshotState();
    if (snapshot && snapshot->Requested(m_channel)) return false;
    plan = PlanPresent(m_rcWindow, CDisplayGeometry::ResolutionCode(srcW, srcH),
                       m_settings.channelSelect.load(), srcW, srcH);
    const Rect& src = plan.source;
    const Rect& dst = plan.dest;
    return src.left == 0 && src.top == 0 && src.right <= m_destWidth &&
           src.bottom <= m_destHeight && dst.Width() == src.Width() &&
           dst.Height() == src.Height() && dst.left >= 0 && dst.top >= 0 &&
           dst.left + m_destWidth <= plan.window.Width() &&
           dst.top + m_destHeight <= plan.window.Height() && dst.left % 4 == 0 &&
           plan.window.Width() % 4 == 0;
}

void CVideoCtx::PresentDirect(AVFrame* picture, const _frame_t& frame, int srcW, int srcH,
                              const PresentPlan& plan) {
    {
        std::lock_guard guard(m_presentMutex);
        m_lastPresent = PresentReport{plan.source, plan.dest, m_rotate};
    }
    m_display->Publish(plan.window.Width(), plan.window.Height(), [&](DisplayFrame& out) {
        SurfaceLock target;
        target.bits = reinterpret_cast<uint8_t*>(
            out.Pixels.data() + static_cast<size_t>(plan.dest.top) * out.Width + plan.dest.left);
        target.pitch = out.Width * 4;
        target.width = m_destWidth;
        target.height = m_destHeight;
        target.bitsPerPixel = 32;
        ScaleTo(picture, frame, target);
        // Text only where the picture is shown, and black around it (over
        // the scaled rows or columns not shown).
        target.width = plan.dest.Width();
        target.height = plan.dest.Height();
        DrawStatusText(target, frame, srcW, srcH);
        DisplayCompositor::FillAround(plan.dest, out);
    });
}

void CVideoCtx::PublishBlack() {
    const Rect window = DisplayRect();
    if (!m_display) return;
    m_display->Publish(window.Width(), window.Height(), [](DisplayFrame& out) {
        std::fill(out.Pixels.begin(), out.Pixels.end(), kBlack);
    });
}

// On the renderer's thread: the kept frame again (it is ours, so a new frame
// can't replace it while the lock is held), else the current picture, else black.
void CVideoCtx::ServeRefresh() {
    std::lock_guard lock(m_lock);
    if (m_haveKept) {
        RenderLocked(m_kept, false);
        return;
    }
    if (m_pictureFrameOnly) {
        // The last frame went straight to the display: draw it into the
        // picture now, which is then shown as it would have been.
        m_pictureFrameOnly = false;
        m_forcePicture = true;
        FrameReport unused;
        DecodeScaleDraw(m_kept, unused);
        m_forcePicture = false;
    }
    if (m_picture.HasPicture() && m_settings.displayWidth.load() > 0 && m_scaler) {
        Present(m_rcWindow, m_resolutionCode.load(), m_settings.channelSelect.load());
        return;
    }
    PublishBlack();
}

void CVideoCtx::Reset() {
    std::lock_guard lock(m_lock);
    // The kept frame stays only to be drawn into the picture, should a
    // refresh want it before the next frame.
    m_pictureFrameOnly = m_haveKept && m_pictureBehind;
    m_haveKept = false;
    if (m_codecType == FFCodec::kTypeH264) Init_FFM_Codec(m_codecType);
}

}  // namespace zr
