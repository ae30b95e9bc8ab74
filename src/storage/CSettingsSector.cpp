/*
 * Reads and edits the settings sector's byte array in place: the password digest in bytes 0..31,
 * the TV-out byte at 39, the time zone in 40..41, and the recording settings in 42..47 with their
 * validity byte at 48. Nothing here reads from or writes to the card itself.
 */
#include "storage/CSettingsSector.h"

#include <algorithm>
#include <cstring>

#include "storage/Cmd5Capi.h"

namespace zr {

bool CSettingsSector::HasPassword() const {
    // An all-zero digest field means that no password is set.
    return std::any_of(bytes.begin() + kDigestOffset, bytes.begin() + kDigestOffset + kDigestSize,
                       [](uint8_t b) { return b != 0; });
}

bool CSettingsSector::MatchesPassword(const std::string& password) const {
    const char* stored = reinterpret_cast<const char*>(bytes.data() + kDigestOffset);
    const std::string a = Cmd5Capi::DigestA(password);
    const std::string w = Cmd5Capi::DigestW(password);
    // Both digests are 32-character hex strings, so comparing kDigestSize bytes stays within each
    // string.
    return std::memcmp(stored, a.data(), kDigestSize) == 0 ||
           std::memcmp(stored, w.data(), kDigestSize) == 0;
}

void CSettingsSector::StoreDigest(const std::string& digest) {
    // Clearing first means a digest shorter than 32 bytes leaves zeros behind it, not the old
    // digest's tail.
    ClearDigest();
    std::memcpy(bytes.data() + kDigestOffset, digest.data(), std::min(digest.size(), kDigestSize));
}

void CSettingsSector::ClearDigest() {
    std::fill(bytes.begin() + kDigestOffset, bytes.begin() + kDigestOffset + kDigestSize, 0);
}

bool CSettingsSector::SetZone(int8_t hours) {
    // When the zone is already valid and equal, nothing is written and false is returned, so the
    // caller can skip the write.
    if (ZoneValid() && Zone() == hours) return false;
    bytes[kZoneValid] = kValid;
    bytes[kZone] = static_cast<uint8_t>(hours);
    return true;
}

void CSettingsSector::SetDeviceSettings(int resolution, int frameRate, int tvOut, int microphone,
                                        int x, int y, int z) {
    bytes[kTvOut] = tvOut != 0 ? 1 : 0;
    // Index 0 is stored as 1, the reverse of the TV-out and microphone bytes, which store 1 for
    // any non-zero index.
    bytes[kResolution] = resolution == 0 ? 1 : 0;
    bytes[kFrameRate] = frameRate == 0 ? 1 : 0;
    bytes[kMicrophone] = microphone != 0 ? 1 : 0;
    bytes[kGSensorX] = static_cast<uint8_t>(x);
    bytes[kGSensorX + 1] = static_cast<uint8_t>(y);
    bytes[kGSensorX + 2] = static_cast<uint8_t>(z);
    // Clears bytes 32..38, the stretch between the digest and the TV-out byte.
    std::fill(bytes.begin() + kReservedOffset, bytes.begin() + kTvOut, 0);
    bytes[kSettingsValid] = kValid;
}

}  // namespace zr
