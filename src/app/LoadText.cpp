// Interim English table of the main window's texts, until the string tables
// of every language are compiled in.
#include "app/LoadText.h"

#include <map>

namespace zr::app {

QString LoadText(int id) {
    static const std::map<int, const char*> kTexts = {
        {106, "Open"},
        {107, "Pause"},
        {108, "Play"},
        {109, "Stop"},
        {110, "Snapshot"},
        {111, "Save"},
        {112, "Fast Forward"},
        {113, "Slow Motion"},
        {114, "Setting"},
        {147, "Warning"},
        {148, "Rotation"},
        {150, "On repeat"},
        {151, "Off repeat"},
        {152, "Full Screen (to maintain aspect ratio)"},
        {153, "Full screen (stretch)"},
        {159, "Color Adjust"},
        {301, "Disk not formatted !!"},
        {302, "Disk data error or no video data!!"},
        {314, "Please make sure your disk is %c:\\ ."},
        {328, "Please make sure your SD Card is UNLocked !!"},
        {333, "Initialization failed.\n\nPossibly display resolution too low."},
        {336, "Repair complete!!"},
        {349, "Delete"},
        {355, "File not found"},
        {356, "Sure to overwrite?"},
        {357, "No Privilege, Request Administrator Privilege!!!"},
        {450, "Repair Video"},
        {32791, "UnLock"},
        {32792, "G-Sensor"},
        {32793, "Map"},
        {32794, "small size display"},
        {32795, "medium size display"},
        {32796, "large size display"},
    };
    const auto it = kTexts.find(id);
    return it == kTexts.end() ? QString() : QString::fromUtf8(it->second);
}

}  // namespace zr::app
