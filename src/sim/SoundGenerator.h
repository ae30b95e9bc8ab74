#pragma once
// The simulated microphone: one second of mono sound per call, a soft tone
// whose pitch changes every second, with a sharp click at the very start of
// each second (the moment of the picture's flash frame). The second is
// stored as IMA ADPCM in whole 256-byte blocks, as the recorder does.
#include <cstdint>
#include <vector>

namespace zr::sim {

class SoundGenerator {
  public:
    static constexpr int kClickAmplitude = 30000;
    static constexpr int kToneAmplitude = 4000;

    SoundGenerator(uint32_t sampleRate, uint32_t seed);

    // Samples per second (the rate), and the click's length in samples.
    uint32_t SampleRate() const { return m_rate; }
    uint32_t ClickSamples() const { return m_rate / 500; }  // 2 ms

    std::vector<int16_t> Pcm(uint32_t second) const;
    // One second as ADPCM blocks (rate rounded up to whole blocks).
    std::vector<uint8_t> AdpcmSecond(uint32_t second);
    double ToneHz(uint32_t second) const;

  private:
    uint32_t m_rate;
    uint32_t m_seed;
    int m_stepIndex = 0;
};

}  // namespace zr::sim
