// drives: the cards the window's source dialog and toolbox would offer, in
// their order: removable readers holding a card, plus the images and devices
// named on the command line (registered as the window registers an image the
// user opens).
#include <cstdio>

#include "cli/CardCommand.h"
#include "cli/CardSource.h"
#include "cli/CommandRegistry.h"
#include "cli/JsonWriter.h"
#include "cli/TextEscape.h"
#include "platform/CardDrives.h"

namespace zr::cli {
namespace {

void PrintJson(const std::vector<DiskEntry>& drives) {
    JsonWriter j;
    j.BeginObject().Key("drives").BeginArray();
    for (const DiskEntry& e : drives) {
        j.BeginObject()
            .Key("root")
            .String(CardDrives::Root(e.letter))
            .Key("disk")
            .Int(e.diskNumber)
            .Key("path")
            .String(e.diskPath)
            .Key("volume")
            .String(e.volumePath)
            .Key("image")
            .Bool(e.isImage)
            .Key("size")
            .UInt(CardDrives::SizeBytes(e))
            .Key("description")
            .String(CardDrives::Describe(e))
            .Key("searched_at_start_up")
            .Bool(CardDrives::SearchedAtStartUp(e))
            .EndObject();
    }
    j.EndArray().EndObject();
    std::printf("%s\n", j.Text().c_str());
}

int RunDrives(const Args& args) {
    // The readers first, as in the window, where the table is filled at start-up.
    DiskTable::Instance().Refresh();
    for (const std::string& source : args.Positional()) {
        std::string error;
        if (!RegisterCardSource(source, error)) {
            std::fprintf(stderr, "drives: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    const std::vector<DiskEntry> drives = CardDrives::Discover();
    if (args.Has("json")) {
        PrintJson(drives);
        return 0;
    }
    if (drives.empty()) std::fprintf(stderr, "drives: no card reader holds a card\n");
    for (const DiskEntry& e : drives) {
        // "*": the window's search for a card at start-up asks this one.
        std::printf("%s %s  %s\n", CardDrives::Root(e.letter).c_str(),
                    CardDrives::SearchedAtStartUp(e) ? "*" : " ",
                    EscapeControls(CardDrives::Describe(e)).c_str());
    }
    return 0;
}

const CommandRegistrar kRegistrar{
    Command{"drives",
            "drives [SOURCE...] [--json]",
            "list the cards the window offers (readers holding a card, then the images "
            "given); '*' marks those its start-up search asks",
            {},
            RunDrives}};

}  // namespace
}  // namespace zr::cli
