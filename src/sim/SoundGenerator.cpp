#include "sim/SoundGenerator.h"

#include <cmath>

#include "present/ImaAdpcm.h"

namespace zr::sim {

SoundGenerator::SoundGenerator(uint32_t sampleRate, uint32_t seed)
    : m_rate(sampleRate), m_seed(seed) {}

double SoundGenerator::ToneHz(uint32_t second) const {
    // A short scale, so that a repeated or skipped second is audible.
    static const double kNotes[] = {440.0, 494.0, 554.0, 587.0, 659.0, 740.0, 831.0, 880.0};
    return kNotes[(second + m_seed) % 8];
}

std::vector<int16_t> SoundGenerator::Pcm(uint32_t second) const {
    std::vector<int16_t> pcm(m_rate);
    const double w = 2.0 * M_PI * ToneHz(second) / m_rate;
    for (uint32_t i = 0; i < m_rate; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(kToneAmplitude * std::sin(w * i)));
    // The click: a full-scale square burst, easy to find in captured sound.
    const uint32_t click = ClickSamples();
    for (uint32_t i = 0; i < click && i < m_rate; ++i)
        pcm[i] = static_cast<int16_t>((i / 4) % 2 ? -kClickAmplitude : kClickAmplitude);
    return pcm;
}

std::vector<uint8_t> SoundGenerator::AdpcmSecond(uint32_t second) {
    const auto pcm = Pcm(second);
    return ImaAdpcm::Encode(pcm.data(), pcm.size(), m_stepIndex);
}

}  // namespace zr::sim
