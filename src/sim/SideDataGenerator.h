#pragma once
// The simulated sensors of one recording: a GPS fix per second along a
// plausible drive (mixing NMEA, decimal and mixed records and a few without
// fix), G-sensor samples with a hard-braking event, and opaque IQ records.
// Frame numbers in the records count video frames within the recording.
#include <array>
#include <cstdint>
#include <vector>

#include "container/GSensorRecord.h"
#include "container/GpsRecord.h"
#include "sim/RecordingPlan.h"

namespace zr::sim {

struct SideData {
    std::vector<uint8_t> gps;      // GpsRecord, one per second
    std::vector<uint8_t> gsensor;  // GSensorSample, kGSensorRate per second
    std::array<uint8_t, 3> axis{};
    std::vector<uint8_t> iq;  // kIqRecordSize bytes per second
    IqHead iqHead{};          // "ZRIQ", data length, record count
};

class SideDataGenerator {
  public:
    static constexpr uint32_t kGSensorRate = 10;  // samples per second
    static constexpr uint32_t kIqRecordSize = 24;
    static constexpr int16_t kOneG = 256;  // G-sensor counts per g

    explicit SideDataGenerator(const RecordingPlan& plan);

    // Side data of the first `seconds` seconds of the recording.
    SideData Generate(uint32_t seconds) const;

    // The second (within the recording) in which hard braking starts.
    uint32_t BrakingSecond() const { return m_plan.seconds / 2; }
    // Status letter of the fix of second s.
    char StatusFor(uint32_t second) const;

  private:
    struct Position {
        double lat = 0, lon = 0, speedKmh = 0, heading = 0;
    };
    std::vector<Position> Drive(uint32_t seconds) const;
    double SpeedAt(uint32_t driveSecond) const;
    GpsRecord MakeGps(uint32_t second, const Position& p) const;
    void AppendGSensor(uint32_t second, std::vector<uint8_t>& out) const;

    RecordingPlan m_plan;
};

}  // namespace zr::sim
