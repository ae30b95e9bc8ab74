// settings: shows or changes the recorder settings held in the card's
// settings sector.
#include <cstdio>
#include <string>

#include "cli/CardCommand.h"
#include "cli/CommandRegistry.h"
#include "storage/CDiskSystem.h"
#include "storage/CSettingsSector.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage =
    "settings SOURCE [--resolution 720p|vga] [--fps 30|15] [--tv ntsc|pal] [--mic on|off] "
    "[--gsensor X,Y,Z] [--yes]";

// The toolbox's list indices: the first entry of each list is 0.
struct DeviceChoice {
    int resolution = 0;  // 0 720P, 1 VGA
    int frameRate = 0;   // 0 30/s, 1 15/s
    int tvOut = 0;       // 0 NTSC, 1 PAL
    int microphone = 0;  // 0 on, 1 off
    // Three g-sensor values; ParseGSensor accepts only 1..20 for each.
    int g[3] = {0, 0, 0};
};

// Unset settings start from the first entry of each list.
DeviceChoice FromSector(const CSettingsSector& s) {
    DeviceChoice c;
    // A sector without valid settings leaves every field at 0: 720p, 30/s, NTSC, microphone on and
    // g-sensor 0,0,0.
    if (!s.SettingsValid()) return c;
    c.resolution = s.Is720p() ? 0 : 1;
    c.frameRate = s.Is30Fps() ? 0 : 1;
    // The order is reversed here: PAL maps to index 1, not to the tested flag's true case.
    c.tvOut = s.IsPal() ? 1 : 0;
    c.microphone = s.MicrophoneOn() ? 0 : 1;
    for (int i = 0; i < 3; ++i) c.g[i] = s.GSensor(i);
    return c;
}

std::string Describe(const DeviceChoice& c) {
    // Even with three full-width ints, the labels and values stay well under 160; snprintf would
    // truncate anything longer.
    char text[160];
    std::snprintf(text, sizeof text,
                  "resolution: %s\nframe rate: %s\ntv out: %s\nmicrophone: %s\ng-sensor: %d,%d,%d",
                  c.resolution == 0 ? "720p" : "vga", c.frameRate == 0 ? "30" : "15",
                  c.tvOut ? "pal" : "ntsc", c.microphone ? "off" : "on", c.g[0], c.g[1], c.g[2]);
    return text;
}

// An absent option leaves index unchanged and succeeds. The value must match exactly: "--fps 15"
// sets 1, while "--fps 25" returns false.
bool Choose(const Args& args, const char* name, const char* first, const char* second, int& index) {
    const auto value = args.Value(name);
    if (!value) return true;
    if (*value == first)
        index = 0;
    else if (*value == second)
        index = 1;
    else
        return false;
    return true;
}

bool ParseGSensor(const std::string& text, int g[3]) {
    int x = 0, y = 0, z = 0;
    char tail = 0;
    // The trailing %c catches extra text: "3,4,5" converts 3 fields and passes, "3,4,5x" converts
    // 4 and fails, and "3,4" converts 2 and fails.
    if (std::sscanf(text.c_str(), "%d,%d,%d%c", &x, &y, &z, &tail) != 3) return false;
    for (int v : {x, y, z})
        if (v < 1 || v > 20) return false;
    g[0] = x;
    g[1] = y;
    g[2] = z;
    return true;
}

int RunSettings(const Args& args) {
    CardDrive drive;
    if (const int rc = ResolveCardDrive(args, "settings", 1, kUsage, drive)) return rc;
    CDiskSystem disk;
    CSettingsSector sector;
    // If the settings sector cannot be read, a disk hint is printed and the command fails.
    if (disk.ReadSettings(drive.root, sector) != 0) {
        PrintDiskHint(drive, &disk);
        return kExitFailed;
    }
    // Any change option switches the command from showing the settings to storing them.
    const bool change = args.Has("resolution") || args.Has("fps") || args.Has("tv") ||
                        args.Has("mic") || args.Has("gsensor");
    DeviceChoice choice = FromSector(sector);
    if (!change) {
        std::printf("password: %s\n", sector.HasPassword() ? "set" : "none");
        if (sector.ZoneValid())
            std::printf("time zone: UTC%+d\n", sector.Zone());
        else
            std::printf("time zone: not set\n");
        std::printf("device settings: %s\n", sector.SettingsValid() ? "set" : "not set");
        if (sector.SettingsValid()) std::printf("%s\n", Describe(choice).c_str());
        return 0;
    }
    // Checks stop at the first bad option, which returns a usage error even if earlier options
    // already changed choice.
    if (!Choose(args, "resolution", "720p", "vga", choice.resolution) ||
        !Choose(args, "fps", "30", "15", choice.frameRate) ||
        !Choose(args, "tv", "ntsc", "pal", choice.tvOut) ||
        !Choose(args, "mic", "on", "off", choice.microphone) ||
        (args.Has("gsensor") && !ParseGSensor(args.ValueOr("gsensor", ""), choice.g))) {
        std::fprintf(stderr, "settings: usage: zurizo-cli %s (g-sensor values 1..20)\n", kUsage);
        return kExitUsage;
    }
    // Without valid settings the g-sensor starts at 0,0,0, which is outside 1..20, so --gsensor
    // must be given.
    if (!args.Has("gsensor") && !sector.SettingsValid()) {
        std::fprintf(stderr, "settings: the card holds no settings yet; give --gsensor X,Y,Z\n");
        return kExitUsage;
    }
    // The refusal shows the full set that would be stored: the sector's values merged with the
    // options.
    if (!args.Has("yes")) return RefuseWithoutYes("settings", "store\n" + Describe(choice));
    // All seven values are written, including the ones no option changed.
    if (disk.SetDeviceSettings(drive.root, choice.resolution, choice.frameRate, choice.tvOut,
                               choice.microphone, choice.g[0], choice.g[1], choice.g[2]) != 0) {
        PrintDiskHint(drive, &disk);
        return kExitFailed;
    }
    std::printf("%s\n%s\n", text::kDeviceSettingFinished, Describe(choice).c_str());
    return 0;
}

// Registers "settings" with its usage, help text, value options and RunSettings.
const CommandRegistrar kRegistrar{Command{"settings",
                                          kUsage,
                                          "show or change the recorder settings on a card",
                                          {"resolution", "fps", "tv", "mic", "gsensor"},
                                          RunSettings}};

}  // namespace
}  // namespace zr::cli
