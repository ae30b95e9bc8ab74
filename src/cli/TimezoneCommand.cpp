// timezone: shows or stores the time zone the recorder stamps recordings with.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/CardCommand.h"
#include "cli/CommandRegistry.h"
#include "storage/CDiskSystem.h"
#include "storage/CSettingsSector.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "timezone SOURCE [--set HOURS --yes]";

// "%+d" always shows a sign: 9 gives "UTC+9", 0 gives "UTC+0" and -5 gives "UTC-5".
std::string ZoneText(const CSettingsSector& s) {
    if (!s.ZoneValid()) return "not set";
    char text[32];
    std::snprintf(text, sizeof text, "UTC%+d", s.Zone());
    return text;
}

bool ParseHours(const std::string& value, int& hours) {
    char* end = nullptr;
    // Some values parse and some do not: "+5" and "-12" are accepted, while "3h" stops strtol at
    // 'h' and "13" is out of range.
    const long v = std::strtol(value.c_str(), &end, 10);
    // The settings sector's field holds -12..+12 (CSettingsSector).
    if (value.empty() || *end != '\0' || v < -12 || v > 12) return false;
    hours = static_cast<int>(v);
    return true;
}

int RunTimezone(const Args& args) {
    CardDrive drive;
    if (const int rc = ResolveCardDrive(args, "timezone", 1, kUsage, drive)) return rc;
    int hours = 0;
    // HOURS is checked before the card is read, so a bad value fails as a usage error without
    // touching the drive.
    if (args.Has("set") && !ParseHours(args.ValueOr("set", ""), hours)) {
        std::fprintf(stderr,
                     "timezone: HOURS must be a whole number from -12 to 12\n"
                     "timezone: usage: zurizo-cli %s\n",
                     kUsage);
        return kExitUsage;
    }
    CDiskSystem disk;
    CSettingsSector settings;
    // The settings are read even when storing, so the refusal below can show the current zone.
    if (disk.ReadSettings(drive.root, settings) != 0) {
        PrintDiskHint(drive, &disk);
        return kExitFailed;
    }
    if (!args.Has("set")) {
        std::printf("time zone: %s\n", ZoneText(settings).c_str());
        return 0;
    }
    if (!args.Has("yes")) {
        char what[96];
        std::snprintf(what, sizeof what, "store the time zone UTC%+d (now: %s)", hours,
                      ZoneText(settings).c_str());
        return RefuseWithoutYes("timezone", what);
    }
    // The cast fits int8_t because ParseHours allows only -12..12. Only a negative result counts
    // as a failure here.
    if (disk.SetTimeZone(drive.root, static_cast<int8_t>(hours)) < 0) {
        PrintDiskHint(drive, &disk);
        return kExitFailed;
    }
    std::printf("%s\ntime zone: UTC%+d\n", text::kDeviceSettingFinished, hours);
    return 0;
}

const CommandRegistrar kRegistrar{
    Command{"timezone",
            kUsage,
            "show or store the card's time zone (whole hours east of UTC)",
            {"set"},
            RunTimezone}};

}  // namespace
}  // namespace zr::cli
