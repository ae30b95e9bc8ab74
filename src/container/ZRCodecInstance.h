#pragma once
// The vendor-data side of a recording codec: the GPS, G-sensor and IQ blocks
// and the recording header. Every returned buffer belongs to the caller and
// is released with FreeData.
#include <cstdint>

#include "container/GSensorRecord.h"
#include "container/ZRAVIHeader.h"

namespace zr {

class ZRCodecInstance {
  public:
    virtual ~ZRCodecInstance() = default;

    // GPS records; null with *size 0 when the block is missing or empty.
    virtual uint8_t* ReadGPSData(uint32_t* size) = 0;
    // G-sensor samples; head (may be null) receives the block head.
    virtual uint8_t* ReadGSensorData(uint32_t* size, GSensorHead* head) = 0;
    // IQ data; head (may be null) receives the 12-byte IQ head.
    virtual uint8_t* ReadIQData(uint32_t* size, IqHead* head) = 0;
    // The recording header; *size is 36, or less for the old format (the
    // buffer always has room for a whole ZRAVIHeader, zero-filled). Null when
    // there is none.
    virtual ZRAVIHeader* ReadHeader(uint32_t* size) = 0;
    virtual void FreeData(void* buffer) = 0;
};

}  // namespace zr
