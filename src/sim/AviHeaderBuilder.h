#pragma once
// The recorder's AVI header chain: RIFF, hdrl with avih, the video strl
// (strh, strf and the 136-byte vendor strd) and the audio strl (IMA ADPCM),
// then JUNK up to byte 500, where the movi list head lies, so that the
// fields the card reader takes by fixed offset are where it looks.
#include <array>
#include <cstdint>
#include <vector>

#include "container/CardAviLayout.h"

namespace zr::sim {

struct AviStreamInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 30;
    uint32_t totalFrames = 0;
    uint32_t audioRate = 16160;       // samples per second
    uint32_t audioChunkBytes = 8192;  // ADPCM bytes per second
    uint32_t audioChunks = 0;
    uint32_t maxFrameBytes = 0;
    bool hasIndex = false;
    bool sectorAligned = true;  // card form: chunks on 512-byte boundaries
    std::array<uint8_t, 6> startTime{};
    std::array<uint8_t, 3> axis{};
    uint8_t groupKey = 0;
};

class AviHeaderBuilder {
  public:
    static constexpr uint32_t kHeaderBytes = cardavi::kMovieDataOffset;  // 512

    // Bytes 0..511: the header chain and the movi list head with size H.
    static std::vector<uint8_t> Build(const AviStreamInfo& info, uint32_t riffSize,
                                      uint32_t moviSize);
    // The vendor stream data carried in "strd".
    static std::array<uint8_t, cardavi::kStrdSize> VendorStreamData(const AviStreamInfo& info);
};

}  // namespace zr::sim
