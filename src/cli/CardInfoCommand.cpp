// card-info: mounts a card and lists its recording slots.
#include <cstdio>

#include "cli/CardOpen.h"
#include "cli/CardSource.h"
#include "cli/CommandRegistry.h"
#include "cli/JsonWriter.h"
#include "cli/TextEscape.h"
#include "storage/QDiskSystem.h"

namespace zr::cli {
namespace {

// Prints the card summary and then one table row per slot. The slot name goes through
// EscapeControls here, but the JSON output passes it to the writer as it is.
void PrintText(const QDiskSystem& card, int result, const std::vector<DirFileEntry>& entries) {
    // The raw mount code is printed together with its meaning; CardOpener::FromMount turns the
    // code into a CardOpenResult for Text.
    std::printf("result: %d (%s)\n", result, CardOpen::Text(CardOpener::FromMount(result)));
    std::printf("disk: %d\n", card.PhysicalDiskNumber());
    // The MiB figure is sectors divided by 2048, that is 512-byte sectors. For example, 31116288
    // sectors print as 15193.5 MiB.
    std::printf("sectors: %llu (%.1f MiB)\n", static_cast<unsigned long long>(card.DeviceSectors()),
                card.DeviceSectors() / 2048.0);
    std::printf("table offset: %llu\n", static_cast<unsigned long long>(card.TableOffset()));
    // The column widths here match the row format below, so the headings line up with the values.
    std::printf("%5s  %-12s %5s %6s %9s %14s %11s\n", "index", "name", "flags", "locked", "cluster",
                "base", "size");
    for (const auto& e : entries) {
        std::printf("%5u  %-12s  0x%02x %6s %9u %14llu %11u\n", e.ListIndex(),
                    EscapeControls(e.Name()).c_str(), e.LockFlags(), e.IsLocked() ? "yes" : "no",
                    e.FirstCluster(),
                    static_cast<unsigned long long>(e.SlotBase(card.TableOffset())), e.FileSize());
    }
}

// Gives the same fields as the text table under fixed keys. The result is given only as its
// number, and the slot base is worked out from the card's table offset, as in the text form.
void PrintJson(const QDiskSystem& card, int result, const std::vector<DirFileEntry>& entries) {
    JsonWriter j;
    j.BeginObject()
        .Key("result")
        .Int(result)
        .Key("disk")
        .Int(card.PhysicalDiskNumber())
        .Key("sectors")
        .UInt(card.DeviceSectors())
        .Key("table_offset")
        .UInt(card.TableOffset())
        .Key("entries")
        .BeginArray();
    for (const auto& e : entries) {
        j.BeginObject()
            .Key("index")
            .UInt(e.ListIndex())
            .Key("name")
            .String(e.Name())
            .Key("flags")
            .UInt(e.LockFlags())
            .Key("locked")
            .Bool(e.IsLocked())
            .Key("cluster")
            .UInt(e.FirstCluster())
            .Key("base")
            .UInt(e.SlotBase(card.TableOffset()))
            .Key("size")
            .UInt(e.FileSize())
            .EndObject();
    }
    j.EndArray().EndObject();
    std::printf("%s\n", j.Text().c_str());
}

// Exit codes: 2 when there is not exactly one SOURCE, and 1 when the source cannot be registered
// or the card does not open.
int RunCardInfo(const Args& args) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "card-info: give one SOURCE (card image or block device)\n");
        return 2;
    }
    std::string error;
    // A letter of 0 means the source was refused, and error holds the reason.
    const char letter = RegisterCardSource(args.Positional()[0], error);
    if (!letter) {
        std::fprintf(stderr, "card-info: %s\n", error.c_str());
        return 1;
    }
    QDiskSystem& card = QDiskSystem::Instance();
    // The lambda opens the card again for each password attempt, with the letter registered above.
    const CardOpenOutcome opened = CardOpen::WithPassword(args, [&](const std::string& password) {
        return CardOpener::Open(card, letter, password);
    });
    const int result = opened.code;
    if (opened.result != CardOpenResult::Opened) {
        const char* why = CardOpen::Text(opened.result);
        // The system reason goes before the meaning and only outside the password stage. A wrong
        // password gets "SOURCE: meaning", while other failures also show the mount code.
        if (!opened.passwordStage) CardOpen::PrintSystemReason("card-info", args.Positional()[0]);
        if (opened.passwordStage)
            std::fprintf(stderr, "card-info: %s: %s\n", args.Positional()[0].c_str(), why);
        else
            std::fprintf(stderr, "card-info: mount failed: %d (%s)\n", result, why);
        CardOpen::PrintRecorderMessage(args.Positional()[0], opened);
        // With --json, a failure still writes an object with the result and error to standard
        // output, so a script always gets JSON to parse; the exit code stays 1.
        if (args.Has("json")) {
            JsonWriter j;
            j.BeginObject().Key("result").Int(result).Key("error").String(why);
            j.EndObject();
            std::printf("%s\n", j.Text().c_str());
        }
        return 1;
    }
    // The slot list is read only after a successful open.
    const auto entries = card.GetEntryList();
    if (args.Has("json"))
        PrintJson(card, result, entries);
    else
        PrintText(card, result, entries);
    // The card is closed once the listing has been printed.
    card.CloseAll();
    return 0;
}

// There are no value options, so --json and --password-stdin are taken from the usage line as
// flags.
const CommandRegistrar kRegistrar{
    Command{"card-info",
            "card-info SOURCE [--json] [--password-stdin]",
            "mount a card (image or device) and list its recording slots",
            {},
            RunCardInfo}};

}  // namespace
}  // namespace zr::cli
