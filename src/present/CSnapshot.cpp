/*
 * Saves the snapshot of one channel as a JPEG file. TakeFor is the renderer's entry point: it
 * clears the channel's request, runs OnSnapShoting and records the written name under the mutex.
 * OnSnapShoting names the file through FinalName and first grabs the shown picture from the locked
 * surface. It then writes the same path by one of three routes: the recorder's JPEG bytes as they
 * are, a re-encoded half of a side-by-side picture (SaveHalf), or a stamped half-height picture
 * stretched to double height (SaveStretched). Both re-encoding routes decode with MJPEG, convert
 * to full-range 4:2:2 with swscale and encode again.
 */
#include "present/CSnapshot.h"

#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/Trace.h"
#include "present/CDisplayGeometry.h"
#include "present/CJpegWriter.h"
#include "present/COverlayController.h"
#include "present/FFCodec.h"

namespace zr {
namespace {

// av_frame_free takes the address of the pointer, so the frame needs a deleter of its own.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

ExifGpsValues GpsOf(const _frame_t& frame) {
    ExifGpsValues gps;
    gps.latitude = frame.Latitude;
    gps.longitude = frame.Longitude;
    gps.speed = frame.Speed;
    return gps;
}

// GPS states 0 and 1 get an Exif GPS block with the frame's position and speed; any other state is
// written without one.
bool WantsExif(const _frame_t& frame) {
    return frame.GpsState == 0 || frame.GpsState == 1;
}

// A picture converted to `format` at width x height with bicubic filtering.
FramePtr Convert(const AVFrame* src, int width, int height, AVPixelFormat format) {
    FramePtr out(av_frame_alloc());
    if (!out) return nullptr;
    out->format = format;
    out->width = width;
    out->height = height;
    if (av_frame_get_buffer(out.get(), 0) < 0) return nullptr;
    SwsContext* sws =
        sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), width,
                       height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) return nullptr;
    sws_scale(sws, src->data, src->linesize, 0, src->height, out->data, out->linesize);
    sws_freeContext(sws);
    return out;
}

// Burns the half-height date stamp into the decoded picture's own planes. Making the picture
// writable first keeps the stamp off buffers the decoder may still share; when that fails, the
// picture stays unstamped. A renderer is made for each call, as FreeType objects are not shared
// between threads.
void Stamp(AVFrame* picture, const std::string& text) {
    if (av_frame_make_writable(picture) < 0) return;
    YuvPlanes planes = YuvPlanes::Of(picture);
    CTextRenderer renderer;
    COverlayController::StampHalfHeight(renderer, planes, text);
}

// Sets up a re-encode: an MJPEG decoder for the recorder's frame and an encoder at width x height.
// The first step that fails is traced and ends the setup.
bool OpenCodecs(FFCodec& codec, int width, int height) {
    if (!codec.InitDecoder(AV_CODEC_ID_MJPEG)) {
        ZR_TRACE("ZRCtrl::OnSnapShoting Init FFDecoder Failed ");
        return false;
    }
    if (!codec.OpenDecoder()) {
        ZR_TRACE("ZRCtrl::OnSnapShoting Open FFDecoder Failed ");
        return false;
    }
    if (!codec.InitEncoder(width, height)) {
        ZR_TRACE("ZRCtrl::OnSnapShoting Init FFEncoder Failed ");
        return false;
    }
    if (!codec.OpenEncoder()) {
        ZR_TRACE("ZRCtrl::OnSnapShoting Open FFEncoder Failed ");
        return false;
    }
    return true;
}

}  // namespace

CSnapshot::CSnapshot(PresentSettings& settings) : m_settings(settings) {}

bool CSnapshot::Request(bool autoName, int value1, int value2, const std::string& target) {
    // A request is refused only when both channels are pending. With just one pending, both are
    // armed again and the target and values are replaced. The target is stored under the mutex
    // before the flags are set, so a renderer that sees a flag reads the new target.
    if (target.empty() || (m_request[0].load() && m_request[1].load())) return false;
    {
        std::lock_guard lock(m_mutex);
        m_target = target;
        m_values[0] = value1;
        m_values[1] = value2;
    }
    m_autoName.store(autoName);
    m_request[0].store(true);
    m_request[1].store(true);
    return true;
}

bool CSnapshot::Requested(int channel) const {
    return channel >= 0 && channel < 2 && m_request[channel].load();
}

bool CSnapshot::Done(int channel) const {
    return channel >= 0 && channel < 2 && m_done[channel].load();
}

void CSnapshot::ClearDone(int channel) {
    if (channel >= 0 && channel < 2) m_done[channel].store(false);
}

std::string CSnapshot::LastFile() const {
    std::lock_guard lock(m_mutex);
    return m_lastFile;
}

std::string CSnapshot::TargetFileName(const std::string& target) {
    // "a.jpg" stays as it is, "a" becomes "a.jpg", and ".jpg" becomes ".jpg.jpg", since the match
    // must start after the first character.
    if (target.size() > 1 && target.find(".jpg", 1) != std::string::npos) return target;
    return target + ".jpg";
}

bool CSnapshot::TakeFor(int channel, const SurfaceLock* surface, const _frame_t& frame,
                        int srcWidth, int srcHeight, std::string& outName) {
    // The request is cleared before the work, so the next frame doesn't take it again. The done
    // flag is set even when writing failed; only a written file becomes LastFile.
    if (!Requested(channel)) return false;
    m_request[channel].store(false);
    const bool ok = OnSnapShoting(channel, surface, frame, outName, srcWidth, srcHeight) == 1;
    m_done[channel].store(true);
    if (ok) {
        std::lock_guard lock(m_mutex);
        m_lastFile = outName;
    }
    return ok;
}

// The stamp burnt into a half-height snapshot; dashes for an unknown time.
std::string CSnapshot::StampText(int64_t seconds) {
    // One space between date and time here, where DisplayStamp uses two.
    if (seconds < 0) return "----/--/-- --:--:--";
    return COverlayController::FormatTime(seconds, "%Y/%m/%d %H:%M:%S");
}

std::string CSnapshot::FinalName(const _frame_t& frame, const std::string& stamp) {
    std::lock_guard lock(m_mutex);
    // With auto-naming, the name is the target folder plus the frame's time. A further snapshot of
    // the same time while playing gets a counter: <target><stamp>.jpg, then <target><stamp>-1.jpg,
    // then -2.jpg. While stopped, the same time gets the plain name again, and a new time restarts
    // the count.
    if (!m_autoName.load()) return TargetFileName(m_target);
    if (frame.Time == m_lastAutoTime && !m_settings.stopped.load()) {
        ++m_repeat;
        return m_target + stamp + "-" + std::to_string(m_repeat) + ".jpg";
    }
    m_lastAutoTime = frame.Time;
    m_repeat = 0;
    return m_target + stamp + ".jpg";
}

bool CSnapshot::ScreenGrab(const SurfaceLock& surface, const Rect& area, const std::string& path) {
    // The area is clamped to the surface and its width rounded down to even, as 4:2:2 halves the
    // chroma width: an area 721 wide is grabbed 720 wide. Only 32-bit surfaces are grabbed.
    const Rect r{std::clamp(area.left, 0, surface.width), std::clamp(area.top, 0, surface.height),
                 std::clamp(area.right, 0, surface.width),
                 std::clamp(area.bottom, 0, surface.height)};
    const int w = r.Width() & ~1;
    const int h = r.Height();
    if (w <= 0 || h <= 0 || surface.bitsPerPixel != 32) return false;
    FramePtr bgra(av_frame_alloc());
    if (!bgra) return false;
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = w;
    bgra->height = h;
    // The frame points into the locked surface at the area's top-left corner with the surface's
    // pitch, so the converter reads the pixels in place; the surface must stay locked until the
    // conversion ends.
    bgra->data[0] = surface.bits + static_cast<ptrdiff_t>(r.top) * surface.pitch + r.left * 4;
    bgra->linesize[0] = surface.pitch;
    FramePtr yuv = Convert(bgra.get(), w, h, AV_PIX_FMT_YUVJ422P);
    FFCodec codec;
    if (!yuv || !codec.InitEncoder(w, h) || !codec.OpenEncoder()) return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 4 + 4096);
    const int n = codec.EncodeVideo(yuv.get(), buffer.data(), static_cast<int>(buffer.size()));
    return n > 0 && CJpegWriter::SaveJPEG2(buffer.data(), static_cast<size_t>(n), path);
}

bool CSnapshot::WriteEncoded(const _frame_t& frame, const uint8_t* data, int size,
                             const std::string& path) {
    if (WantsExif(frame))
        return CJpegWriter::SaveJPEGExif(data, static_cast<size_t>(size), GpsOf(frame), path);
    return CJpegWriter::SaveJPEG2(data, static_cast<size_t>(size), path);
}

bool CSnapshot::SaveHalf(int channelSelect, const _frame_t& frame, int srcWidth, int srcHeight,
                         const std::string& path) {
    // Only a 1440-wide half-height picture is stretched. A 1440x240 picture gets an encoder for
    // 720x480, is stamped, stretched to 1440x480 and cut at column 720 for channel 2. Other
    // pictures keep their decoded size and are cut at half their width.
    const bool halfHeight = CDisplayGeometry::IsHalfHeight(srcWidth, srcHeight) && srcWidth == 1440;
    const int height = halfHeight ? 2 * srcHeight : srcHeight;
    const int half = srcWidth / 2;
    FFCodec codec;
    if (!OpenCodecs(codec, half, height)) return false;
    AVFrame* decoded = codec.DecodeVideo(frame.Data, frame.fsize);
    if (!decoded) {
        ZR_TRACE("ZRCtrl::OnSnapShoting - ffcodec.DecodeVideo failed ");
        return false;
    }
    FramePtr source;
    int left = channelSelect == 2 ? half : 0;
    if (halfHeight) {
        Stamp(decoded, StampText(frame.Time));
        source = Convert(decoded, srcWidth, height, AV_PIX_FMT_YUVJ422P);
        left = channelSelect == 2 ? 720 : 0;
    } else {
        source = Convert(decoded, decoded->width, decoded->height, AV_PIX_FMT_YUVJ422P);
    }
    if (!source) return false;
    FramePtr crop(FFCodec::Crop(source.get(), 0, left, half, height));
    if (!crop) return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(half) * 1440 + 65536);
    const int n = codec.EncodeVideo(crop.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (n <= 0) {
        ZR_TRACE("ZRCtrl::OnSnapShoting - ffcodec.EncodeVideo failed ");
        return false;
    }
    return WriteEncoded(frame, buffer.data(), n, path);
}

bool CSnapshot::SaveStretched(const _frame_t& frame, int srcWidth, int srcHeight,
                              const std::string& path) {
    FFCodec codec;
    if (!OpenCodecs(codec, srcWidth, 2 * srcHeight)) return false;
    AVFrame* decoded = codec.DecodeVideo(frame.Data, frame.fsize);
    if (!decoded) {
        ZR_TRACE("ZRCtrl::OnSnapShoting - ffcodec.DecodeVideo failed ");
        return false;
    }
    Stamp(decoded, StampText(frame.Time));
    FramePtr tall = Convert(decoded, srcWidth, 2 * srcHeight, AV_PIX_FMT_YUVJ422P);
    if (!tall) return false;
    // Output room of three bytes per pixel of a 1440-wide doubled picture: 1440x480x3 = 2073600
    // for 1440x240, else 1440x576x3 = 2488320; the encoder is offered eight bytes less.
    std::vector<uint8_t> buffer(srcWidth == 1440 && srcHeight == 240 ? 2073600 : 2488320);
    const int n = codec.EncodeVideo(tall.get(), buffer.data(), static_cast<int>(buffer.size()) - 8);
    if (n <= 0) {
        ZR_TRACE("ZRCtrl::OnSnapShoting - ffcodec.EncodeVideo failed ");
        return false;
    }
    return WriteEncoded(frame, buffer.data(), n, path);
}

int CSnapshot::OnSnapShoting(int channel, const SurfaceLock* surface, const _frame_t& frame,
                             std::string& outName, int srcWidth, int srcHeight) {
    (void)channel;
    if (!frame.Data || frame.fsize <= 0) return 0;
    // A picture without a time (the recording's start is unknown) is named as
    // such rather than after 1970.
    const std::string stamp = frame.Time < 0
                                  ? std::string("unknown-time")
                                  : COverlayController::FormatTime(frame.Time, "%Y%m%d-%H-%M-%S");
    const int select = m_settings.channelSelect.load();
    const std::string path = FinalName(frame, stamp);
    outName = path;

    // The picture as shown: written first, and kept when the frame itself
    // can't be written.
    if (surface) {
        const int displayW = m_settings.displayWidth.load();
        const int displayH = m_settings.displayHeight.load();
        const bool wideHalf = srcWidth == 1440 && (srcHeight == 240 || srcHeight == 288);
        // The grab is the picture centred in the display surface. With displayW and srcWidth both
        // 1440, select 1 grabs x 0..720 and select 2 grabs x 720..1440. A 1440x240 picture is
        // shown at double height, so 1440x480 is grabbed.
        int w = srcWidth, h = srcHeight, x = (displayW - srcWidth) / 2;
        if (select == 1 || select == 2) {
            w = srcWidth / 2;
            x = select == 1 ? (displayW - srcWidth) / 2 : srcWidth / 2;
        } else if (wideHalf) {
            w = 1440;
            h = 2 * srcHeight;
            x = (displayW - 1440) / 2;
        }
        const int y = (displayH - h) / 2;
        ScreenGrab(*surface, Rect{x, y, x + w, y + h}, path);
    }

    // The file proper overwrites the grab at the same path. A full-height picture outside half
    // selection is saved straight from the recorder's bytes.
    bool written = false;
    if (select == 1 || select == 2) {
        written = SaveHalf(select, frame, srcWidth, srcHeight, path);
    } else if (!CDisplayGeometry::IsHalfHeight(srcWidth, srcHeight)) {
        written = WantsExif(frame)
                      ? CJpegWriter::SaveJPEGExif(frame.Data, static_cast<size_t>(frame.fsize),
                                                  GpsOf(frame), path)
                      : CJpegWriter::SaveJPEG(frame.Data, static_cast<size_t>(frame.fsize), path);
    } else {
        written = SaveStretched(frame, srcWidth, srcHeight, path);
    }
    return written ? 1 : 0;
}

}  // namespace zr
