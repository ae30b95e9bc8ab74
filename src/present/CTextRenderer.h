#pragma once
// Renders a line of text into a coverage mask with FreeType, the font found
// through fontconfig ("Arial" resolves to a metric-compatible face such as
// Liberation Sans). One renderer per drawing thread: FreeType objects are not
// shared between threads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zr {

struct TextMask {
    int width = 0;
    int height = 0;               // the font's full line: ascender to descender
    std::vector<uint8_t> pixels;  // width x height coverage, 0..255

    bool Set(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               pixels[static_cast<size_t>(y) * width + x] >= 128;
    }
};

struct FontSpec {
    std::string family = "Arial";
    bool bold = false;
    int pixelHeight = 16;  // em height in pixels
    int pixelWidth = 0;    // em width in pixels; 0 = same as the height
};

class CTextRenderer {
  public:
    CTextRenderer();
    ~CTextRenderer();
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    // False when no font could be found or loaded.
    bool Ready() const;
    // Renders `text` (UTF-8) with its top-left at the mask's origin.
    bool Render(const std::string& text, const FontSpec& font, TextMask& out);
    // The font file fontconfig picks for a family and weight ("" when none).
    static std::string FindFontFile(const std::string& family, bool bold);

    // GDI sizes are in points at 96 dots per inch.
    static int PointsToPixels(double points) {
        return static_cast<int>(points * 96.0 / 72.0 + 0.5);
    }

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zr
