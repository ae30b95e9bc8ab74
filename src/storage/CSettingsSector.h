#pragma once
// The card's settings sector (512 bytes beside the slot table): the password
// digest, the time zone and the recorder's recording settings.
#include <array>
#include <cstdint>
#include <string>

namespace zr {

class CSettingsSector {
  public:
    static constexpr uint8_t kValid = 0x55;  // 'U' marks bytes 41 and 42..47 as set
    static constexpr size_t kDigestOffset = 0;
    static constexpr size_t kDigestSize = 32;
    static constexpr size_t kReservedOffset = 32;
    static constexpr size_t kTvOut = 39;
    static constexpr size_t kZoneValid = 40;
    static constexpr size_t kZone = 41;
    static constexpr size_t kResolution = 42;
    static constexpr size_t kFrameRate = 43;
    static constexpr size_t kMicrophone = 44;
    static constexpr size_t kGSensorX = 45;
    static constexpr size_t kSettingsValid = 48;

    std::array<uint8_t, 512> bytes{};

    uint8_t* Data() { return bytes.data(); }
    bool HasPassword() const;
    // True when the stored digest is the digest of this password in either form.
    bool MatchesPassword(const std::string& password) const;
    void StoreDigest(const std::string& digest);  // 32 characters
    void ClearDigest();

    bool ZoneValid() const { return bytes[kZoneValid] == kValid; }
    int8_t Zone() const { return static_cast<int8_t>(bytes[kZone]); }
    // True when the zone had to change.
    bool SetZone(int8_t hours);

    bool SettingsValid() const { return bytes[kSettingsValid] == kValid; }
    bool IsPal() const { return bytes[kTvOut] != 0; }
    bool Is720p() const { return bytes[kResolution] != 0; }
    bool Is30Fps() const { return bytes[kFrameRate] != 0; }
    bool MicrophoneOn() const { return bytes[kMicrophone] == 0; }
    uint8_t GSensor(int axis) const { return bytes[kGSensorX + axis]; }
    // The toolbox's list indices: resolution 0 = 720P, frame rate 0 = 30/s,
    // TV out non-zero = PAL, microphone non-zero = off.
    void SetDeviceSettings(int resolution, int frameRate, int tvOut, int microphone, int x, int y,
                           int z);
};

}  // namespace zr
