/*
 * Draws a rendered text mask onto a locked 32- or 16-bit surface pixel by pixel: eight black
 * copies shifted one pixel in each direction, then the text on top, each pixel clipped to the
 * surface.
 */
#include "present/CSurfaceText.h"

namespace zr {

CSurfaceText::CSurfaceText(CTextRenderer& renderer, SurfaceLock& surface, int areaWidth,
                           int areaHeight, bool rotate180)
    : m_renderer(renderer),
      m_surface(surface),
      m_areaWidth(areaWidth),
      m_areaHeight(areaHeight),
      m_rotate(rotate180) {}

void CSurfaceText::Put(int x, int y, uint32_t rgb) {
    // Pixels off the surface are dropped. 32-bit pixels are written B, G, R and opaque alpha;
    // 16-bit ones as little-endian 565, so green 0x00FF00 becomes 0x07E0, bytes E0 07. Other
    // depths get nothing.
    if (x < 0 || y < 0 || x >= m_surface.width || y >= m_surface.height) return;
    uint8_t* row = m_surface.bits + static_cast<ptrdiff_t>(y) * m_surface.pitch;
    const uint8_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (m_surface.bitsPerPixel == 32) {
        uint8_t* p = row + x * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0xFF;
    } else if (m_surface.bitsPerPixel == 16) {
        const uint16_t v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        row[x * 2] = static_cast<uint8_t>(v & 0xFF);
        row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
}

bool CSurfaceText::Draw(const std::string& text, const FontSpec& font, int x, int y, uint32_t rgb) {
    TextMask mask;
    // Nothing is drawn when the font can't render. Mask pixels with coverage of 128 or more count
    // as set.
    if (!m_renderer.Render(text, font, mask)) return false;
    auto plot = [&](int mx, int my, int ox, int oy, uint32_t colour) {
        if (!m_rotate) {
            Put(x + ox + mx, y + oy + my, colour);
            return;
        }
        // (x, y) -> (W - x, H - y): the glyph pixel lands mirrored in both axes.
        Put(m_areaWidth - (x + ox + mx) - 1, m_areaHeight - (y + oy + my) - 1, colour);
    };
    static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                           {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    // The eight outline passes come first, so the coloured pass covers where they overlap the
    // glyphs.
    for (const auto& o : kOffsets)
        for (int my = 0; my < mask.height; ++my)
            for (int mx = 0; mx < mask.width; ++mx)
                if (mask.Set(mx, my)) plot(mx, my, o[0], o[1], 0x000000);
    for (int my = 0; my < mask.height; ++my)
        for (int mx = 0; mx < mask.width; ++mx)
            if (mask.Set(mx, my)) plot(mx, my, 0, 0, rgb);
    return true;
}

}  // namespace zr
