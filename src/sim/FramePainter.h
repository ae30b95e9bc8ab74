#pragma once
// Paints the simulated camera pictures so that faults are visible on screen:
// every frame shows its date, time and frame number in block digits over a
// moving background, and the first frame of every second is a bright flash
// (the sound has a click at the same moment), so that an offset between
// picture and sound can be measured from what is played. A two-channel
// picture holds two such views side by side.
#include <array>
#include <cstdint>
#include <string>

namespace zr::sim {

// A YUV 4:2:2 planar picture (chroma planes half as wide as the luma plane).
struct PicturePlanes {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int yStride = 0;
    int cStride = 0;
    int width = 0;
    int height = 0;
};

class FramePainter {
  public:
    static constexpr uint8_t kFlashLuma = 250;

    FramePainter(int width, int height, bool twoChannels);

    void Paint(const PicturePlanes& picture, uint32_t frameNumber, uint32_t fps,
               const std::array<uint8_t, 6>& startTime) const;

    static bool IsFlashFrame(uint32_t frameNumber, uint32_t fps) { return frameNumber % fps == 0; }
    // The texts painted on a frame: date, time and frame number.
    static std::array<std::string, 3> Texts(uint32_t frameNumber, uint32_t fps,
                                            const std::array<uint8_t, 6>& startTime);

  private:
    void PaintView(const PicturePlanes& picture, int x0, int viewWidth, int channel,
                   uint32_t frameNumber, bool flash, const std::array<std::string, 3>& texts) const;
    void FillRect(const PicturePlanes& picture, int x, int y, int w, int h, uint8_t luma) const;
    void DrawText(const PicturePlanes& picture, int x, int y, const std::string& text,
                  uint8_t luma) const;
    int TextWidth(const std::string& text) const;

    int m_width;
    int m_height;
    bool m_twoChannels;
    int m_cell;  // pixels per glyph cell
};

}  // namespace zr::sim
