/*
 * Burns a text stamp into a decoded YUV picture. YuvPlanes::Of copies the plane pointers, strides
 * and chroma subsampling shifts from an AVFrame. Apply renders the text through CTextRenderer into
 * a mask, then paints a black outline and white text into the luma plane and sets chroma to
 * neutral at each painted pixel. Painting is clipped to the smaller of the picture and the
 * controller's line width and height. StampHalfHeight places the stamp near the bottom right edge,
 * and a second copy in the left half of wide pictures. FormatTime formats a seconds count as local
 * time.
 */
#include "present/COverlayController.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <ctime>

namespace zr {

YuvPlanes YuvPlanes::Of(const AVFrame* picture) {
    YuvPlanes planes;
    for (int p = 0; p < 3; ++p) {
        planes.data[p] = picture->data[p];
        planes.linesize[p] = picture->linesize[p];
    }
    planes.width = picture->width;
    planes.height = picture->height;
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
    // An unknown pixel format falls back to halved horizontal chroma and full vertical chroma.
    planes.chromaShiftX = desc ? desc->log2_chroma_w : 1;
    planes.chromaShiftY = desc ? desc->log2_chroma_h : 0;
    return planes;
}

COverlayController::COverlayController(CTextRenderer& renderer, int lineWidth, int height)
    : m_renderer(renderer), m_lineWidth(lineWidth), m_height(height) {}

FontSpec COverlayController::StampFont() {
    FontSpec font;
    font.family = "Arial";
    font.pixelHeight = 16;
    font.pixelWidth = 25;  // digits 14 pixels apart, as the recorder's stamp font
    return font;
}

std::string COverlayController::FormatTime(int64_t seconds, const char* format) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    char text[64] = {};
    // The callers' formats are checked where they are written (the format
    // attribute on the declaration); here it is passed on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::strftime(text, sizeof text, format, &local);
#pragma GCC diagnostic pop
    return text;
}

bool COverlayController::Apply(YuvPlanes& planes, const std::string& text, int x, int y) {
    TextMask mask;
    if (!m_renderer.Render(text, StampFont(), mask)) return false;
    const int width = std::min({planes.width, m_lineWidth});
    const int height = std::min(planes.height, m_height);
    // Example: with both shifts 1, pixel (10, 7) sets chroma sample (5, 3). A value of 128 is
    // neutral chroma, so each touched pixel loses its colour.
    auto put = [&](int px, int py, uint8_t luma) {
        if (px < 0 || py < 0 || px >= width || py >= height) return;
        planes.data[0][static_cast<ptrdiff_t>(py) * planes.linesize[0] + px] = luma;
        const int cx = px >> planes.chromaShiftX;
        const int cy = py >> planes.chromaShiftY;
        for (int p = 1; p < 3; ++p)
            if (planes.data[p])
                planes.data[p][static_cast<ptrdiff_t>(cy) * planes.linesize[p] + cx] = 128;
    };
    // Outline first: every unset mask pixel next to a set one.
    for (int my = -1; my <= mask.height; ++my) {
        for (int mx = -1; mx <= mask.width; ++mx) {
            if (mask.Set(mx, my)) continue;
            bool border = false;
            for (int dy = -1; dy <= 1 && !border; ++dy)
                for (int dx = -1; dx <= 1 && !border; ++dx) border = mask.Set(mx + dx, my + dy);
            if (border) put(x + mx, y + my, 0);
        }
    }
    for (int my = 0; my < mask.height; ++my)
        for (int mx = 0; mx < mask.width; ++mx)
            if (mask.Set(mx, my)) put(x + mx, y + my, 255);
    return true;
}

bool COverlayController::StampHalfHeight(CTextRenderer& renderer, YuvPlanes& planes,
                                         const std::string& text) {
    // Pictures 1440 or more wide allow 1472 columns, smaller ones 752; the stamp starts 17 rows
    // above the bottom edge.
    const bool wide = planes.width >= 1440;
    COverlayController overlay(renderer, wide ? 1472 : 752, planes.height);
    const int y = planes.height - 17;
    bool ok = overlay.Apply(planes, text, planes.width - 300, y);
    // Example for width 1440: stamps at x = 1140 and x = 420. The second Apply is called even when
    // the first fails, and the result is true only if both succeed.
    if (wide) ok = overlay.Apply(planes, text, planes.width / 2 - 300, y) && ok;
    return ok;
}

}  // namespace zr
