/*
 * Turns a plan into recorder content. Each frame is painted into the encoder's own picture buffer
 * and then encoded, and each second bundles its frames with the generated sound and an optional
 * user block. Open must succeed first: on an unopened encoder Picture returns null planes and
 * EncodeFrame fails.
 */
#include "sim/RecordingSource.h"

#include <cstdio>
#include <cstring>

#include "container/AviLayout.h"

namespace zr::sim {

RecordingSource::RecordingSource(const RecordingPlan& plan)
    : m_plan(plan),
      m_painter(static_cast<int>(plan.width), static_cast<int>(plan.height),
                plan.kind == PictureKind::TwoChannel),
      m_sound(plan.audioRate, plan.seed) {}

bool RecordingSource::Open() {
    return m_encoder.Open(static_cast<int>(m_plan.width), static_cast<int>(m_plan.height),
                          static_cast<int>(m_plan.fps), m_plan.jpegQuality);
}

bool RecordingSource::EncodeFrame(uint32_t frameNumber, std::vector<uint8_t>& out) {
    const PicturePlanes picture = m_encoder.Picture();
    if (!picture.y) return false;
    m_painter.Paint(picture, frameNumber, m_plan.fps, m_plan.startTime);
    return m_encoder.Encode(out);
}

bool RecordingSource::Second(uint32_t second, RecordedSecond& out, uint32_t frameCount) {
    const uint32_t count = frameCount ? frameCount : m_plan.fps;
    out.frames.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!EncodeFrame(second * m_plan.fps + i, out.frames[i])) return false;
    out.audio = m_sound.AdpcmSecond(second);
    out.userBlock = UserBlock(second, m_plan.seed);
    return true;
}

std::vector<uint8_t> RecordingSource::UserBlock(uint32_t second, uint32_t seed) {
    // Only every third second carries a block; with seed 1 these are seconds 0, 3, 6 and so on.
    if ((second + seed) % 3 != 1) return {};
    char text[64];
    int n = std::snprintf(text, sizeof text, "ZR-USR second=%u seed=%u", second, seed);
    if (n % 2) text[n++] = ' ';  // even length keeps the chunks word aligned in PC files
    std::vector<uint8_t> block(avi::kUserDataHeadSize + n);
    const uint32_t tag = avi::kUserDataTag;
    const auto length = static_cast<uint16_t>(n);
    // The tag and the 16-bit length are copied in host byte order, and the text follows with no
    // terminator.
    std::memcpy(block.data(), &tag, 4);
    std::memcpy(block.data() + 4, &length, 2);
    std::memcpy(block.data() + 6, text, n);
    return block;
}

}  // namespace zr::sim
