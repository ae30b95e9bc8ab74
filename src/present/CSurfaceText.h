#pragma once
// Status text on a locked video surface: an outline of black copies one
// pixel off in every direction, then the text in its colour. With the
// picture turned by 180 degrees the text is placed and drawn turned as well,
// about the centre of the text area, so that it reads upright after the
// turned present.
#include <cstdint>
#include <string>

#include "present/CTextRenderer.h"
#include "present/SurfaceLock.h"

namespace zr {

class CSurfaceText {
  public:
    // areaWidth/areaHeight: the scaled picture's size (the text area).
    CSurfaceText(CTextRenderer& renderer, SurfaceLock& surface, int areaWidth, int areaHeight,
                 bool rotate180);

    bool Draw(const std::string& text, const FontSpec& font, int x, int y, uint32_t rgb);

  private:
    void Put(int x, int y, uint32_t rgb);

    CTextRenderer& m_renderer;
    SurfaceLock& m_surface;
    int m_areaWidth;
    int m_areaHeight;
    bool m_rotate;
};

}  // namespace zr
