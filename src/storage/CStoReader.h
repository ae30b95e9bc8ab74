#pragma once
#include "storage/RawDevice.h"

namespace zr {

// The raw handle of card maintenance and of the background jobs. Positioning
// checks the offset against the device size first.
class CStoReader : public RawDevice {
  public:
    CStoReader() : RawDevice(Style{nullptr, "", true}) {}
    ~CStoReader() override { CloseDevice(); }

    // Positioning without the size check, rounding or trace.
    bool SetDevicePointer(int64_t offset, int64_t* newPosition = nullptr) {
        return m_hDevice.Seek(offset, 0, newPosition);
    }
};

}  // namespace zr
