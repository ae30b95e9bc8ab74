// snapshot: the JPEG snapshot of the frame shown at a time of a recording,
// taken by the renderer exactly as the player's snapshot button does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cli/ChannelOption.h"
#include "cli/CommandRegistry.h"
#include "cli/PlaySession.h"
#include "player/RecordingReach.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"

namespace zr::cli {
namespace {

int RunSnapshot(const Args& args) {
    const auto out = args.Value("out");
    if (args.Positional().size() != 1 || !out || out->empty() || !args.Value("recording") ||
        !args.Value("seek")) {
        std::fprintf(stderr,
                     "snapshot: give SOURCE, --recording N, --seek SECONDS and --out FILE.jpg\n");
        return 2;
    }
    int index = 0;
    int32_t channel = 0;
    double seek = 0;
    try {
        index = std::stoi(*args.Value("recording"));
        seek = std::stod(*args.Value("seek"));
    } catch (...) {
        std::fprintf(stderr, "snapshot: --recording and --seek take numbers\n");
        return 2;
    }
    if (!ParseChannel(args.ValueOr("channel", "both"), channel)) {
        std::fprintf(stderr, "snapshot: --channel is %s\n", kChannelValues);
        return 2;
    }
    if (index < 0 || seek < 0) {
        std::fprintf(stderr, "snapshot: --recording and --seek are not negative\n");
        return 2;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // a snapshot plays no sound
    PlaySession session;
    std::string error;
    if (!session.Open(args.Positional()[0], args, error)) {
        std::fprintf(stderr, "snapshot: %s\n", error.c_str());
        return 1;
    }
    if (index >= session.RecordingCount()) {
        std::fprintf(stderr, "snapshot: --recording %d: the source has %d recordings\n", index,
                     session.RecordingCount());
        return 2;
    }
    session.Controller()->Settings().channelSelect.store(channel);
    // A time the player cannot show is refused, never answered with another
    // frame (the first, after a failed seek).
    const RecordingReach reach = RecordingReach::OfEntry(index);
    if (!reach.ReachesTime(seek)) {
        if (reach.indexed)
            std::fprintf(stderr, "snapshot: --seek %g: recording %d is %.3f s long\n", seek, index,
                         reach.Seconds());
        else
            std::fprintf(stderr,
                         "snapshot: --seek %g: recording %d has no index (the recorder stopped "
                         "before writing it) and cannot be sought: only its first frame, at 0 s, "
                         "can be shown\n",
                         seek, index);
        return 1;
    }
    const double target = seek * reach.frameRate;
    facade::PlayIndex(index);
    if (target >= 1) facade::SeekTo(static_cast<int>(target));
    // The frame at that time is on screen once the renderer drew it.
    CVideoCtx* video = session.Video(0);
    for (int i = 0; i < 200 && video->DecodedWidth() == 0; ++i) {
        session.Notifier().Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (video->DecodedWidth() == 0) {
        std::fprintf(stderr, "snapshot: no picture at %.3f s of recording %d\n", seek, index);
        return 1;
    }
    // The request repaints the kept frame, which takes the snapshot.
    if (facade::RequestSnapshot(false, 0, 0, *out) != 1) {
        std::fprintf(stderr, "snapshot: request refused\n");
        return 1;
    }
    // The renderer's thread draws the kept frame again and takes it.
    CSnapshot* snapshot = session.Snapshot();
    for (int i = 0; i < 500 && !snapshot->Done(0); ++i) {
        session.Notifier().Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!snapshot->Done(0) || snapshot->LastFile().empty()) {
        std::fprintf(stderr, "snapshot: the picture could not be written\n");
        return 1;
    }
    std::printf("%s\n", snapshot->LastFile().c_str());
    return 0;
}

const CommandRegistrar kRegistrar{Command{
    "snapshot",
    "snapshot SOURCE --recording N --seek SECONDS [--channel both|left|right] --out FILE.jpg "
    "[--password-stdin]",
    "save the picture shown at a time of a recording as JPEG",
    {"recording", "seek", "channel", "out"},
    RunSnapshot}};

}  // namespace
}  // namespace zr::cli
