/*
 * Renders UTF-8 text into an 8-bit coverage mask. Impl owns the FreeType library and one face per
 * weight, each loaded on first use from the file fontconfig matches for the family. Render sets
 * the pixel size, measures the line in a first pass to size the mask, then draws each glyph's
 * bitmap at its pen position in a second pass.
 */
#include "present/CTextRenderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/Trace.h"

namespace zr {
namespace {

// fontconfig keeps a process-wide configuration; its initialisation is not
// thread-safe, so it happens once.
bool InitFontconfig() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = FcInit() == FcTrue;
        // Its caches live until FcFini; hand them back at exit.
        if (ok) std::atexit(FcFini);
    });
    return ok;
}

std::mutex& FontconfigMutex() {
    static std::mutex m;
    return m;
}

// Decodes one UTF-8 code point; advances `i`.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    // A lead byte sets how many continuation bytes follow, each adding six bits: C3 A9 gives 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9. A sequence cut short by the string's end returns what was
    // read.
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t cp = b & (0x3F >> extra);
    while (extra-- > 0 && i < s.size())
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

}  // namespace

struct CTextRenderer::Impl {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};  // regular, bold

    ~Impl() {
        for (FT_Face f : faces)
            if (f) FT_Done_Face(f);
        if (library) FT_Done_FreeType(library);
    }

    FT_Face Face(const std::string& family, bool bold) {
        // Faces are cached by weight only, so the family of the first successful call sticks for
        // that weight. A failed lookup is tried again on the next call.
        FT_Face& face = faces[bold ? 1 : 0];
        if (face || !library) return face;
        const std::string file = FindFontFile(family, bold);
        if (file.empty() || FT_New_Face(library, file.c_str(), 0, &face) != 0) {
            ZR_TRACE("CTextRenderer: no font for %s", family.c_str());
            face = nullptr;
        }
        return face;
    }
};

CTextRenderer::CTextRenderer() : m_impl(std::make_unique<Impl>()) {
    // A failed FreeType start leaves library null; Face then returns null, so Ready and Render
    // report false.
    if (FT_Init_FreeType(&m_impl->library) != 0) m_impl->library = nullptr;
}

CTextRenderer::~CTextRenderer() = default;

bool CTextRenderer::Ready() const {
    return m_impl->Face("Arial", false) != nullptr;
}

std::string CTextRenderer::FindFontFile(const std::string& family, bool bold) {
    if (!InitFontconfig()) return {};
    std::lock_guard lock(FontconfigMutex());
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        path = reinterpret_cast<const char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

bool CTextRenderer::Render(const std::string& text, const FontSpec& font, TextMask& out) {
    FT_Face face = m_impl->Face(font.family, font.bold);
    if (!face) return false;
    // A width of 0 takes the height, so the default spec gives a 16x16 em; a height below 1 is
    // raised to 1.
    const int em = std::max(1, font.pixelHeight);
    if (FT_Set_Pixel_Sizes(face, font.pixelWidth > 0 ? font.pixelWidth : em, em) != 0) return false;
    // Metrics are 26.6 fixed point and the line's extent is rounded up: an ascender of 915 units
    // (14.3 pixels) gives (915 + 63) >> 6 = 15.
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);

    // First pass: the width of the line.
    int penX = 0;
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) codes.push_back(NextCodePoint(text, i));
    for (uint32_t cp : codes) {
        // Characters the face can't load are skipped in both passes and take no room.
        if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0) continue;
        penX += static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    // Two spare columns hold glyphs that reach past their advance. Empty text still gives a mask 1
    // wide and as high as the line.
    out.width = std::max(1, penX + 2);
    out.height = std::max(1, ascender + descender);
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);

    penX = 0;
    for (uint32_t cp : codes) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int x0 = penX + g->bitmap_left;
        // A bitmap's top row lies bitmap_top above the baseline, which sits at `ascender`; rows
        // and columns falling outside the mask are clipped.
        const int y0 = ascender - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const int y = y0 + static_cast<int>(row);
            if (y < 0 || y >= out.height) continue;
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = x0 + static_cast<int>(col);
                if (x < 0 || x >= out.width) continue;
                uint8_t& dst = out.pixels[static_cast<size_t>(y) * out.width + x];
                // Overlapping glyphs keep the stronger coverage rather than adding up.
                dst = std::max<uint8_t>(dst, src[col]);
            }
        }
        penX += static_cast<int>((g->advance.x + 32) >> 6);
    }
    return true;
}

}  // namespace zr
