/*
 * Paints synthetic test pictures into caller-supplied planar YUV buffers whose chroma planes are
 * half the luma width. Paint works out the overlay texts and the flash state once per frame, then
 * paints one full-width view or two side-by-side views through PaintView. Each view gets flat
 * chroma and either a flat flash fill or moving luma bands with a walking box. Three text lines
 * are then drawn from 3x5 glyphs scaled by m_cell. FillRect clips every rectangle to the picture,
 * and the text and box drawing all go through it.
 */
#include "sim/FramePainter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/RecordingPlan.h"

namespace zr::sim {
namespace {

constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;

// 3x5 block glyphs, one row per entry, most significant bit on the left.
const uint8_t* Glyph(char c) {
    static const uint8_t kDigits[10][kGlyphHeight] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    static const uint8_t kColon[kGlyphHeight] = {0, 2, 0, 2, 0};
    static const uint8_t kDash[kGlyphHeight] = {0, 0, 7, 0, 0};
    static const uint8_t kBlank[kGlyphHeight] = {0, 0, 0, 0, 0};
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    if (c == ':') return kColon;
    if (c == '-') return kDash;
    return kBlank;
}

}  // namespace

FramePainter::FramePainter(int width, int height, bool twoChannels)
    : m_width(width),
      m_height(height),
      m_twoChannels(twoChannels),
      m_cell(std::max(2, height / 40)) {}

std::array<std::string, 3> FramePainter::Texts(uint32_t frameNumber, uint32_t fps,
                                               const std::array<uint8_t, 6>& startTime) {
    // Only whole seconds are added: frame 60 at 25 fps shows start + 2 s.
    const auto t = RecordingPlan::AddSeconds(startTime, frameNumber / fps);
    char date[16], time[16], frame[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2000 + t[0], t[1], t[2]);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t[3], t[4], t[5]);
    // Zero-padded to six digits: frame 42 becomes "000042".
    std::snprintf(frame, sizeof frame, "%06u", frameNumber);
    return {date, time, frame};
}

void FramePainter::Paint(const PicturePlanes& picture, uint32_t frameNumber, uint32_t fps,
                         const std::array<uint8_t, 6>& startTime) const {
    const bool flash = IsFlashFrame(frameNumber, fps);
    const auto texts = Texts(frameNumber, fps, startTime);
    if (m_twoChannels) {
        // For odd widths the right view gets the extra column: 1281 splits into 640 and 641.
        const int half = m_width / 2;
        PaintView(picture, 0, half, 1, frameNumber, flash, texts);
        PaintView(picture, half, m_width - half, 2, frameNumber, flash, texts);
    } else {
        PaintView(picture, 0, m_width, 1, frameNumber, flash, texts);
    }
}

void FramePainter::PaintView(const PicturePlanes& picture, int x0, int viewWidth, int channel,
                             uint32_t frameNumber, bool flash,
                             const std::array<std::string, 3>& texts) const {
    // Chroma: neutral on a flash, otherwise a tint per camera channel.
    const uint8_t u = flash ? 128 : (channel == 1 ? 150 : 110);
    const uint8_t v = flash ? 128 : (channel == 1 ? 110 : 160);
    for (int row = 0; row < m_height; ++row) {
        // The chroma plane is half width, so the view's start and width are halved.
        std::memset(picture.u + row * picture.cStride + x0 / 2, u, viewWidth / 2);
        std::memset(picture.v + row * picture.cStride + x0 / 2, v, viewWidth / 2);
    }
    if (flash) {
        FillRect(picture, x0, 0, viewWidth, m_height, kFlashLuma);
    } else {
        // Flat bands that move with the frame number show motion and any
        // dropped or repeated frame, and cost the encoder few bits.
        const int shift = static_cast<int>(frameNumber * 4);
        uint8_t* first = picture.y + x0;
        for (int x = 0; x < viewWidth; ++x)
            first[x] = static_cast<uint8_t>(60 + 24 * (((x + shift) / 64) % 4));
        // Every row repeats the first one, so the bands are vertical.
        for (int row = 1; row < m_height; ++row)
            std::memcpy(picture.y + row * picture.yStride + x0, first, viewWidth);
        // A box that walks across the view once per second.
        const int box = m_cell * 6;
        // With cell 18 and a 1280-wide view the box is 108 wide. Frame 10 puts it at 1440 mod 1172
        // = 268.
        const int bx = static_cast<int>((frameNumber * 8 * m_cell) % std::max(1, viewWidth - box));
        // The box sits one cell above the bottom edge.
        FillRect(picture, x0 + bx, m_height - box - m_cell, box, box, 220);
    }
    // On a flash the colours swap: dark text is drawn with no backing box.
    const uint8_t ink = flash ? 16 : 235;
    const uint8_t paper = flash ? kFlashLuma : 16;
    int y = m_cell;
    for (const auto& text : texts) {
        const int w = TextWidth(text);
        if (!flash)
            FillRect(picture, x0 + m_cell / 2, y - m_cell / 2, w + m_cell,
                     (kGlyphHeight + 1) * m_cell, paper);
        DrawText(picture, x0 + m_cell, y, text, ink);
        // The line pitch is 7 cells: 5 for the glyph and 2 for the gap.
        y += (kGlyphHeight + 2) * m_cell;
    }
    if (m_twoChannels) {
        const std::string name(1, static_cast<char>('0' + channel));
        // The channel digit goes in the view's top-right corner, one cell in from each edge.
        DrawText(picture, x0 + viewWidth - TextWidth(name) - m_cell, m_cell, name, ink);
    }
}

void FramePainter::FillRect(const PicturePlanes& picture, int x, int y, int w, int h,
                            uint8_t luma) const {
    // Both corners are clamped to the picture, so a rectangle partly outside is trimmed and one
    // wholly outside draws nothing.
    const int x1 = std::clamp(x + w, 0, m_width), y1 = std::clamp(y + h, 0, m_height);
    x = std::clamp(x, 0, m_width);
    y = std::clamp(y, 0, m_height);
    for (int row = y; row < y1; ++row)
        std::memset(picture.y + row * picture.yStride + x, luma, x1 - x);
}

int FramePainter::TextWidth(const std::string& text) const {
    // Each glyph takes 3 cells plus a 1-cell gap, minus the gap after the last glyph. "12:34:56"
    // with cell 18 is 8 x 4 x 18 - 18 = 558.
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * m_cell - m_cell;
}

void FramePainter::DrawText(const PicturePlanes& picture, int x, int y, const std::string& text,
                            uint8_t luma) const {
    for (char c : text) {
        const uint8_t* glyph = Glyph(c);
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < kGlyphWidth; ++gx)
                if (glyph[gy] & (4 >> gx))
                    FillRect(picture, x + gx * m_cell, y + gy * m_cell, m_cell, m_cell, luma);
        // The pen moves 4 cells, matching the width TextWidth counts per glyph.
        x += (kGlyphWidth + 1) * m_cell;
    }
}

}  // namespace zr::sim
