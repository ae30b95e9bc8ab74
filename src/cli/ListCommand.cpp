// list: the catalogue of a card (image or device) or of PC recordings (a
// file or a folder), one row per recording in catalogue order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/CardOpen.h"
#include "cli/CardSource.h"
#include "cli/CommandRegistry.h"
#include "cli/JsonWriter.h"
#include "cli/TextEscape.h"
#include "engine/RecordingCatalogue.h"
#include "engine/RecordingTime.h"
#include "player/ClipBuilder.h"
#include "player/MediaPlayCtrl.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "storage/QDiskSystem.h"

namespace zr::cli {
namespace {

// A recording file starts with "RIFF"; any other file is taken as a card
// image. Only a regular file is looked into: opening a FIFO would wait.
bool IsRecordingFile(const std::string& path) {
    // O_NONBLOCK keeps a FIFO's open call from waiting for a writer. A path that cannot be opened
    // counts as no recording file, and RunList then checks whether it exists at all.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char head[4] = {};
    // S_ISREG is tested before read, so a FIFO, device or folder is never read. A file shorter
    // than four bytes fails the length check.
    const bool riff = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head, 4) == 4 &&
                      std::memcmp(head, "RIFF", 4) == 0;
    ::close(fd);
    return riff;
}

double LengthSeconds(const ZRFileInfo& e) {
    // A frame rate of 0 gives 0 seconds instead of dividing by zero. For example, 900 frames at 30
    // fps gives 30.0.
    return e.Header.FrameRate ? static_cast<double>(e.Header.TotalFrames) / e.Header.FrameRate : 0;
}

// A start time that is no date (a damaged header) is not shown as one.
std::string StartText(int64_t startTime) {
    // Text output prints "unknown" for such a time, and JSON output an empty string.
    return startTime < 0 ? std::string() : FormatLocalTime(startTime);
}

// Entries and clip records are read by the same index, so BuildClips must give one record per
// catalogue entry, in catalogue order. The first column is the 0-based position and the clip
// column is 1-based.
void PrintText(const std::vector<ZRFileInfo>& entries, const ClipList& clips) {
    std::printf("%5s %5s  %-40s %-19s %9s %7s %4s %-12s %9s %5s %6s %7s\n", "index", "clip", "name",
                "start", "length_s", "frames", "fps", "resolution", "size_mib", "group", "locked",
                "damaged");
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZRFileInfo& e = entries[i];
        const FileRecord& r = clips.records[i];
        const std::string res =
            std::to_string(e.Header.ResolutionCode) + " " + ResolutionName(e.Header.ResolutionCode);
        std::printf("%5zu %5d  %-40s %-19s %9.3f %7u %4u %-12s %9u %5u %6s %7s\n", i, r.clip + 1,
                    EscapeControls(e.Path).c_str(),
                    r.startTime < 0 ? "unknown" : StartText(r.startTime).c_str(), LengthSeconds(e),
                    e.Header.TotalFrames, e.Header.FrameRate, res.c_str(), e.Header.SizeMB,
                    e.Header.GroupKey, e.Locked() ? "yes" : "no", e.Header.Damaged ? "yes" : "no");
    }
}

// The path goes in unescaped because JsonWriter escapes it. The resolution is given both as its
// code and as its name.
void PrintJson(const std::vector<ZRFileInfo>& entries, const ClipList& clips) {
    JsonWriter j;
    j.BeginArray();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZRFileInfo& e = entries[i];
        const FileRecord& r = clips.records[i];
        j.BeginObject()
            .Key("index")
            .UInt(i)
            .Key("clip")
            .Int(r.clip + 1)
            .Key("name")
            .String(e.Path)
            .Key("start")
            .String(StartText(r.startTime))
            .Key("length_s")
            .Double(LengthSeconds(e))
            .Key("frames")
            .UInt(e.Header.TotalFrames)
            .Key("fps")
            .UInt(e.Header.FrameRate)
            .Key("resolution")
            .UInt(e.Header.ResolutionCode)
            .Key("resolution_name")
            .String(ResolutionName(e.Header.ResolutionCode))
            .Key("size_mib")
            .UInt(e.Header.SizeMB)
            .Key("group")
            .UInt(e.Header.GroupKey)
            .Key("locked")
            .Bool(e.Locked())
            .Key("damaged")
            .Bool(e.Header.Damaged != 0)
            .EndObject();
    }
    j.EndArray();
    std::printf("%s\n", j.Text().c_str());
}

int RunList(const Args& args) {
    // Exit codes are 2 for a usage error, 1 for a failure and 0 otherwise.
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "list: give one SOURCE (card image or device, file or folder)\n");
        return 2;
    }
    const std::string source = args.Positional()[0];
    std::error_code ec;
    // The error_code overloads report false instead of throwing for a missing or unreadable path.
    const bool folder = std::filesystem::is_directory(source, ec);
    // A folder is never probed as a file. Only a path that is neither a folder nor a RIFF file is
    // tried as a card, and it must at least exist.
    const bool file = !folder && IsRecordingFile(source);
    if (!folder && !file && !std::filesystem::exists(source, ec)) {
        std::fprintf(stderr, "list: %s: no such file, folder or device\n", source.c_str());
        return 1;
    }

    // The player and notifier are set up before any source loads. The teardown at the end runs
    // whatever result was reached, a failed mount included.
    ZRCtrl* controller = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(controller, &notifier, nullptr);
    facade::CreatePlayer(controller);
    int result = 0;
    int count = 0;
    if (folder || file) {
        facade::SetSourceKind(RecordingCatalogue::kPcFiles);
        // count is what the load reports. A folder is read as a whole list, and a single file
        // through LoadFile.
        count = folder ? facade::LoadFileList(source) : facade::LoadFile(source);
    } else {
        std::string error;
        // A zero letter means the source could not be registered, and error holds the reason.
        const char letter = RegisterCardSource(source, error);
        if (!letter) {
            std::fprintf(stderr, "list: %s\n", error.c_str());
            result = 1;
        } else if (!CardOpen::Mount(args, "list", source, letter, QDiskSystem::Instance())) {
            result = 1;
        } else {
            facade::SetSourceKind(RecordingCatalogue::kCard);
            count = facade::LoadFileList(std::string());
        }
    }
    if (result == 0) {
        // Rows come from the catalogue, not from count, so an empty catalogue still prints the
        // text header or "[]".
        const auto entries = facade::Player()->Catalogue().Entries();
        const ClipList clips = BuildClips(entries);
        if (args.Has("json"))
            PrintJson(entries, clips);
        else
            PrintText(entries, clips);
        // Only a single file that yields no recordings is a failure. An empty folder or card gets
        // a note on stderr and still exits 0.
        if (count == 0 && file) {
            // A file that is no readable recording is named with the reason.
            const std::string why = RecordingCatalogue::WhyNotListed(source);
            std::fprintf(stderr, "list: %s: %s\n", EscapeControls(source).c_str(),
                         why.empty() ? "not a recording" : why.c_str());
            result = 1;
        } else if (count == 0) {
            std::fprintf(stderr, "list: no recordings\n");
        }
    }
    facade::DestroyController(controller);
    QDiskSystem::Instance().CloseAll();
    return result;
}

// The option-name list is empty, while --json is read as a flag through Has.
const CommandRegistrar kRegistrar{
    Command{"list",
            "list SOURCE [--json] [--password-stdin]",
            "list the recordings of a card (image or device), a recording file or a folder",
            {},
            RunList}};

}  // namespace
}  // namespace zr::cli
