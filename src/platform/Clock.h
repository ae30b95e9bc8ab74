#pragma once
#include <cstdint>

namespace zr {

// Milliseconds of a steady clock; the playback clock and time-outs count in it.
uint64_t TickCountMs();
void SleepMs(unsigned ms);

}  // namespace zr
