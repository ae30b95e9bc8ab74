#pragma once
// Where the track exports (KML, GPX) get a recording's raw GPS block: the
// controller's lookup codec, which opens catalogue entries one at a time
// beside playback. The player controller and the command line provide it.
#include <cstdint>
#include <vector>

namespace zr {

class GpsBlockLookup {
  public:
    virtual ~GpsBlockLookup() = default;
    // The GPS block of catalogue entry `index`; false when the entry can't be
    // opened. A recording without GPS data gives true and an empty block.
    virtual bool ReadGpsBlock(int index, std::vector<uint8_t>& block) = 0;
    // Gives back whatever the lookup still holds open.
    virtual void Release() = 0;
};

}  // namespace zr
