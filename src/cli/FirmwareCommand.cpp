// firmware: checks a recorder firmware file and leaves it on the card for the
// recorder to install.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CardCommand.h"
#include "cli/CommandRegistry.h"
#include "storage/CDiskSystem.h"
#include "storage/FirmwarePreparation.h"
#include "storage/ZrfsLayout.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "firmware SOURCE FILE --yes";

// Known offsets are named "area A" or "area B"; any other offset is called "the chosen area". The
// MiB figure is the offset shifted right by 20: 0x4000000 prints "(64 MiB)". The 96-byte buffer
// fits the longest name plus 64-bit hex and decimal numbers.
std::string AreaText(uint64_t area) {
    const char* name = area == zrfs::kFirmwareAreaA   ? "area A"
                       : area == zrfs::kFirmwareAreaB ? "area B"
                                                      : "the chosen area";
    char text[96];
    std::snprintf(text, sizeof text, "%s at byte 0x%llx (%llu MiB)", name,
                  static_cast<unsigned long long>(area),
                  static_cast<unsigned long long>(area >> 20));
    return text;
}

// Two positionals are required: the card source, then the firmware file. The file is read and
// checked before the --yes test, so a bad file fails without any confirmation text.
int RunFirmware(const Args& args) {
    CardDrive drive;
    if (const int rc = ResolveCardDrive(args, "firmware", 2, kUsage, drive)) return rc;
    const std::string file = args.Positional()[1];
    const PreparedFirmware firmware = FirmwarePreparation::Prepare(file);
    // An unreadable file is reported with its path; every other result that is not ready gets the
    // generic not-valid message.
    if (firmware.result == FirmwareResult::FileUnreadable) {
        std::fprintf(stderr, "firmware: %s cannot be read\n", file.c_str());
        return kExitFailed;
    }
    if (!firmware.Ready()) {
        std::fprintf(stderr, "%s\n", text::kNotValidFile);
        return kExitFailed;
    }
    // Without --yes, the command only describes the write, including the time-zone reset, and
    // refuses; nothing touches the card.
    if (!args.Has("yes"))
        return RefuseWithoutYes("firmware", "write " + file + " (" +
                                                std::to_string(firmware.length) + " bytes) to " +
                                                AreaText(firmware.area) +
                                                " and reset the card's stored time zone to"
                                                " this computer's");
    CDiskSystem disk;
    // The upload is given the image and the two sums that Prepare computed, and its status is
    // mapped back to a FirmwareResult.
    const FirmwareResult result = FirmwarePreparation::FromUpload(
        disk.UploadFirmware(drive.root, firmware.image.data(), firmware.length, firmware.wholeSum,
                            firmware.bodySum, 0));
    if (result == FirmwareResult::Uploaded) {
        // The area reported is the one the disk system says it used, read from LastFirmwareArea().
        std::printf("%s\nwritten to %s\n", text::kFirmwareFinished,
                    AreaText(disk.LastFirmwareArea()).c_str());
        return 0;
    }
    // For an unformatted card, the layout detail is printed before the generic card message, when
    // the disk system gives one.
    if (result == FirmwareResult::NotFormatted && !disk.LayoutProblem().empty())
        std::fprintf(stderr, "%s: %s: nothing was changed.\n", drive.source.c_str(),
                     disk.LayoutProblem().c_str());
    PrintCardResult(drive, disk, FirmwarePreparation::MessageFor(result).textId);
    return kExitFailed;
}

const CommandRegistrar kRegistrar{
    Command{"firmware",
            kUsage,
            "check a firmware file and put it on the card for the recorder",
            {},
            RunFirmware}};

}  // namespace
}  // namespace zr::cli
