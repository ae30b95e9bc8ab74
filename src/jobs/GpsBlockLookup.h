#pragma once
// Where the track exports (KML, GPX) get a recording's raw GPS block: a
// lookup of the job's own, which opens the catalogue's recordings one at a
// time beside playback. The player controller and the command line provide it.
#include <cstdint>
#include <vector>

namespace zr {

class GpsBlockLookup {
  public:
    virtual ~GpsBlockLookup() = default;
    // On the thread that starts the job: takes what the lookup reads later
    // (the recording list as it is now).
    virtual void Prepare() {}
    // The GPS block of catalogue entry `index`; false when the entry can't be
    // opened. A recording without GPS data gives true and an empty block.
    virtual bool ReadGpsBlock(int index, std::vector<uint8_t>& block) = 0;
    // Gives back whatever the lookup still holds open.
    virtual void Release() = 0;
};

}  // namespace zr
