// restore: turns a recorder card back into one FAT32 volume for a PC.
#include <cstdio>

#include "cli/CardCommand.h"
#include "cli/CommandRegistry.h"
#include "cli/ProgressBar.h"
#include "storage/CDiskSystem.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "restore SOURCE --yes";

int RunRestore(const Args& args) {
    CardDrive drive;
    if (const int rc = ResolveCardDrive(args, "restore", 1, kUsage, drive)) return rc;
    if (!args.Has("yes"))
        return RefuseWithoutYes("restore", "rewrite " + drive.source +
                                               " as one FAT32 volume for a PC. The recordings "
                                               "and settings on the card are lost.");
    CDiskSystem disk;
    bool ok = false;
    {
        ProgressBar bar("restore");
        ok = disk.RemoveFormat(drive.root, ProgressBar::Callback, &bar);
    }
    if (!ok && disk.LastRefusal() != 0) {
        PrintDiskHint(drive, &disk);
        return kExitFailed;
    }
    std::printf("%s\n", ok ? text::kRemoveFinished : text::kRemoveFailed);
    return ok ? 0 : kExitFailed;
}

const CommandRegistrar kRegistrar{
    Command{"restore", kUsage, "restore a PC (FAT32) layout on a recorder card", {}, RunRestore}};

}  // namespace
}  // namespace zr::cli
