// firmware: checks a recorder firmware file and leaves it on the card for the
// recorder to install.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CardCommand.h"
#include "cli/CommandRegistry.h"
#include "storage/CDiskSystem.h"
#include "storage/CFirmwareImage.h"
#include "storage/ZrfsLayout.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "firmware SOURCE FILE --yes";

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

int RunFirmware(const Args& args) {
    CardDrive drive;
    if (const int rc = ResolveCardDrive(args, "firmware", 2, kUsage, drive)) return rc;
    const std::string file = args.Positional()[1];
    std::vector<uint8_t> image;
    const int32_t loaded = CFirmwareImage::LoadFile(file, image);
    if (loaded == -1) {
        std::fprintf(stderr, "firmware: %s cannot be read\n", file.c_str());
        return kExitFailed;
    }
    const uint32_t body = CFirmwareImage::BodySum(image);
    const uint64_t area = CFirmwareImage::AutomaticArea(image.data(), image.size());
    if (loaded != 0 || !CFirmwareImage::IsValid(image.data(), image.size(), body) ||
        CFirmwareImage::WrittenEnd(area, image.size()) > zrfs::kSecondVolumeOffset) {
        std::fprintf(stderr, "%s\n", text::kNotValidFile);
        return kExitFailed;
    }
    if (!args.Has("yes"))
        return RefuseWithoutYes("firmware", "write " + file + " (" + std::to_string(image.size()) +
                                                " bytes) to " + AreaText(area) +
                                                " and reset the card's stored time zone to"
                                                " this computer's");
    CDiskSystem disk;
    const int32_t result =
        disk.UploadFirmware(drive.root, image.data(), static_cast<uint32_t>(image.size()),
                            CFirmwareImage::WholeSum(image), body, 0);
    switch (result) {
        case 0:
            std::printf("%s\nwritten to %s\n", text::kFirmwareFinished,
                        AreaText(disk.LastFirmwareArea()).c_str());
            return 0;
        case -7:
            if (!disk.LayoutProblem().empty())
                std::fprintf(stderr, "%s: %s: nothing was changed.\n", drive.source.c_str(),
                             disk.LayoutProblem().c_str());
            std::fprintf(stderr, "%s\n", text::kDiskNotFormatted);
            break;
        case -6:
            std::fprintf(stderr, "%s\n", text::kMemoryAllocFailed);
            break;
        case -5:
            std::fprintf(stderr, "%s\n", text::kNotValidFile);
            break;
        default:
            PrintDiskHint(drive, &disk);
            break;
    }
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
