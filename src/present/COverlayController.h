#pragma once
// Burns a line of text into the planes of a decoded YUV picture: the text in
// white (Y 255, U/V 128) and the pixels bordering it in black (Y 0), so that
// it reads on any background. Used for the date stamp of half-height
// pictures, which the recorder does not stamp itself.
#include <cstdint>
#include <string>

#include "present/CTextRenderer.h"

struct AVFrame;

namespace zr {

struct YuvPlanes {
    uint8_t* data[3] = {nullptr, nullptr, nullptr};
    int linesize[3] = {0, 0, 0};
    int width = 0;
    int height = 0;
    int chromaShiftX = 1;  // 4:2:2 and 4:2:0 halve the chroma width
    int chromaShiftY = 0;  // 4:2:0 halves its height too

    // The planes of a decoded FFmpeg picture, with its chroma subsampling.
    static YuvPlanes Of(const AVFrame* picture);
};

class COverlayController {
  public:
    // lineWidth: luma samples per line the stamp may use (752 or 1472).
    COverlayController(CTextRenderer& renderer, int lineWidth, int height);

    // The stamp font: Arial 16 high and 14 wide per character, normal weight.
    static FontSpec StampFont();
    // Seconds since 1970 as local time in strftime form.
    static std::string FormatTime(int64_t seconds, const char* format)
        __attribute__((format(strftime, 2, 0)));

    // Writes `text` with its top-left at (x, y); false when it can't render.
    bool Apply(YuvPlanes& planes, const std::string& text, int x, int y);

    // The date stamp of a half-height picture: `text` at (width - 300,
    // height - 17), and again at (width / 2 - 300) on a 1440-wide picture so
    // that each half carries its own.
    static bool StampHalfHeight(CTextRenderer& renderer, YuvPlanes& planes,
                                const std::string& text);
    // The stamp text of displayed pictures (two spaces between date and time);
    // dashes for an unknown time (negative), as a recorder whose clock was
    // never set shows it.
    static std::string DisplayStamp(int64_t seconds) {
        if (seconds < 0) return "----/--/--  --:--:--";
        return FormatTime(seconds, "%Y/%m/%d  %H:%M:%S");
    }

  private:
    CTextRenderer& m_renderer;
    int m_lineWidth;
    int m_height;
};

}  // namespace zr
