// play: plays a card, recording or folder headless through the player with
// real decoding and sound, and measures what it presented.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "cli/CommandRegistry.h"
#include "cli/JsonWriter.h"
#include "cli/PlaySession.h"
#include "cli/PlayStats.h"
#include "cli/TextEscape.h"
#include "engine/UiMessages.h"
#include "player/MediaPlayCtrl.h"
#include "player/PlaySpeed.h"
#include "player/ZR.h"
#include "storage/QDiskSystem.h"

namespace zr::cli {
namespace {

// The two tables run in parallel: index i names the playback factor at index i. The same index
// goes to facade::SetSpeed. For example "1/2" is index 3, factor 0.5.
constexpr const char* kSpeeds[] = {"1/5", "1/4", "1/3", "1/2", "1", "2", "3", "4", "5"};
constexpr double kFactors[] = {0.2, 0.25, 1.0 / 3, 0.5, 1, 2, 3, 4, 5};
// The bound of 9 is the entry count of both tables. Unknown text gives -1.
int SpeedIndex(const std::string& text) {
    for (int i = 0; i < 9; ++i)
        if (text == kSpeeds[i]) return i;
    return -1;
}

// v is a copy, so the sort leaves the caller's vector alone. The index is p times the last index,
// rounded. With 5 values and p = 0.95 that is 0.95 * 4 + 0.5 = 4.3, so index 4. The min keeps the
// rounding inside the vector.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

// With these defaults, recording 0 plays from its start at normal speed until the playlist ends.
struct PlayOptions {
    int index = 0;
    double seek = 0;
    int speed = speed::kNormal;
    double seconds = 0;  // 0: to the end of the playlist
    bool stats = false;
    bool json = false;
};

// stoi and stod throw on text that does not start with a number, and every such throw gives the
// one message below. Text after a leading number is ignored by them.
bool ParseOptions(const Args& args, PlayOptions& o, std::string& error) {
    try {
        if (auto v = args.Value("recording")) o.index = std::stoi(*v);
        if (auto v = args.Value("seek")) o.seek = std::stod(*v);
        if (auto v = args.Value("seconds")) o.seconds = std::stod(*v);
    } catch (...) {
        error = "--recording, --seek and --seconds take numbers";
        return false;
    }
    if (auto v = args.Value("speed")) {
        o.speed = SpeedIndex(*v);
        if (o.speed < 0) {
            error = "--speed is one of 1/5 1/4 1/3 1/2 1 2 3 4 5";
            return false;
        }
    }
    // Negative values pass the parse, so they are rejected here.
    if (o.index < 0 || o.seek < 0 || o.seconds < 0) {
        error = "--recording, --seek and --seconds can't be negative";
        return false;
    }
    o.json = args.Has("json");
    // --json implies --stats.
    o.stats = args.Has("stats") || o.json;
    return true;
}

// worst keeps its sign and is the offset of largest magnitude: offsets -30 and 12 give worst -30.
// The mean divides only when there is at least one offset.
void Report(PlayStats& stats, int recordings, bool json) {
    const std::vector<double> offsets = stats.Offsets();
    double mean = 0, worst = 0;
    for (double o : offsets) {
        mean += o;
        if (std::fabs(o) > std::fabs(worst)) worst = o;
    }
    if (!offsets.empty()) mean /= offsets.size();
    // The lock is taken only after Offsets() has returned, because Offsets locks this same
    // std::mutex, which cannot be locked twice by one thread.
    std::lock_guard lock(stats.mutex);
    const double median = Percentile(stats.decodeMs, 0.5);
    const double p95 = Percentile(stats.decodeMs, 0.95);
    if (json) {
        JsonWriter j;
        j.BeginObject()
            .Key("frames_presented")
            .Int(stats.presented)
            .Key("frames_late")
            .Int(stats.late)
            .Key("frames_dropped")
            .Int(stats.dropped)
            .Key("decode_ms_median")
            .Double(median)
            .Key("decode_ms_p95")
            .Double(p95);
        j.Key("av_offset_ms_mean");
        // Without any flash and click pair the JSON has null, so a missing measurement cannot be
        // confused with an offset of zero.
        offsets.empty() ? j.Null() : j.Double(mean, 1);
        j.Key("av_offset_ms_worst");
        offsets.empty() ? j.Null() : j.Double(worst, 1);
        j.Key("recordings_played").Int(recordings).EndObject();
        std::printf("%s\n", j.Text().c_str());
        return;
    }
    std::printf("frames presented: %d\n", stats.presented);
    std::printf("frames late: %d\n", stats.late);
    std::printf("frames dropped: %d\n", stats.dropped);
    std::printf("decode ms: median %.3f, p95 %.3f\n", median, p95);
    if (offsets.empty())
        std::printf("audio/video offset: no flash and click pairs\n");
    else
        std::printf("audio/video offset ms: mean %.1f, worst %.1f (%zu seconds)\n", mean, worst,
                    offsets.size());
    if (!offsets.empty()) {
        std::printf("offset per second ms:");
        for (double o : offsets) std::printf(" %.0f", o);
        std::printf("\n");
    }
    std::printf("recordings played: %d\n", recordings);
}

// Ctrl+C or SIGTERM stops the playback (the audio library would otherwise
// take the signal for itself and play on to the end).
std::atomic<bool> g_interrupted{false};

// The handler only stores to an atomic flag. The message loop in RunPlay polls that flag.
void OnPlayInterrupt(int) {
    g_interrupted.store(true);
}

// A card that went away or failed reads during play is a failure, not the
// end of the playlist. Reads that failed while the catalogue was loaded
// (`before`: slots the card does not hold) are the list's business.
int ReportCardFailures(const PlaySession& session, const std::string& source, bool removed,
                       uint32_t before) {
    // Only card sources are checked; files and folders report no failure.
    if (!session.IsCard()) return 0;
    const QDiskSystem& card = QDiskSystem::Instance();
    // Only failures counted since play started are reported, because the count taken before
    // playback is subtracted.
    const uint32_t failed = card.ReadFailures() - before;
    if (removed)
        std::fprintf(stderr, "play: %s: the card was removed during playback\n",
                     EscapeControls(source).c_str());
    if (failed > 0) {
        // An error number of 0 is printed as "unknown error" rather than passed to strerror.
        const int err = card.LastReadError();
        std::fprintf(stderr, "play: %s: %u reads of the card failed (%s)\n",
                     EscapeControls(source).c_str(), failed,
                     err ? std::strerror(err) : "unknown error");
    }
    return removed || failed > 0 ? 1 : 0;
}

// A card image that ends inside a recording that was to play cuts the
// playback short: named with how much of it is missing.
int ReportCutRecordings(const PlaySession& session, const std::string& source, int first,
                        int played) {
    // Only recordings that actually played are matched against slots that reach past the end of
    // the image. Each match is printed and counted.
    if (!session.IsCard()) return 0;
    const QDiskSystem& card = QDiskSystem::Instance();
    const auto& entries = facade::Player()->Catalogue().Entries();
    int cut = 0;
    for (const DirFileEntry& e : card.GetEntryList()) {
        const uint64_t missing = card.BytesPastCardEnd(e);
        if (missing == 0) continue;
        // For first = 2 and played = 3, catalogue entries 2, 3 and 4 are compared by path with the
        // slot name. The entry count bounds the loop.
        for (int i = first; i < first + played && i < static_cast<int>(entries.size()); ++i) {
            if (entries[static_cast<size_t>(i)].Path != e.Name()) continue;
            std::fprintf(stderr,
                         "play: %s ends inside recording %d (%s): the last %.1f MiB of its slot "
                         "are missing; the playback stopped early\n",
                         EscapeControls(source).c_str(), i, EscapeControls(e.Name()).c_str(),
                         static_cast<double>(missing) / (1 << 20));
            ++cut;
        }
    }
    return cut > 0 ? 1 : 0;
}

// Exit status is 2 for usage errors and 1 for failures or an interrupt; otherwise it is what the
// card checks return. The steps run in this order: parse, install handlers, open the session,
// attach observers, start, pump messages, then stop, detach and report.
int RunPlay(const Args& args) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "play: give one SOURCE (card image, recording or folder)\n");
        return 2;
    }
    PlayOptions o;
    std::string error;
    if (!ParseOptions(args, o, error)) {
        std::fprintf(stderr, "play: %s\n", error.c_str());
        return 2;
    }
    // From here on a signal stops the command (the audio library keeps a
    // handler that is already installed).
    g_interrupted.store(false);
    std::signal(SIGINT, OnPlayInterrupt);
    std::signal(SIGTERM, OnPlayInterrupt);
    // SDL's disk driver writes the sound to the given file instead of a device. The variables are
    // set before the session creates the player and its sound output.
    if (auto file = args.Value("audio-file")) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file->c_str(), 1);
    }
    PlaySession session;
    if (!session.Open(args.Positional()[0], args, error)) {
        std::fprintf(stderr, "play: %s\n", error.c_str());
        return 1;
    }
    // A recording index past the last one is treated as a usage error.
    if (o.index >= session.RecordingCount()) {
        std::fprintf(stderr, "play: --recording %d: the source has %d recordings\n", o.index,
                     session.RecordingCount());
        return 2;
    }
    PlayStats stats;
    // max keeps frameMs finite when the frame rate is unknown (0). At 30 fps and speed "2",
    // frameMs is 1000 / (30 * 2), about 16.7 ms.
    const int fps = std::max(1, session.FrameRate(o.index));
    stats.frameMs = 1000.0 / (fps * kFactors[o.speed]);
    // The observers capture stats by reference. They are cleared after the message loop.
    for (int c = 0; c < 2; ++c) {
        if (session.Video(c))
            session.Video(c)->SetFrameObserver(
                [&stats](const CVideoCtx::FrameReport& r) { stats.OnFrame(r); });
    }
    if (session.AudioDevice())
        session.AudioDevice()->SetPlayObserver([&stats](const uint8_t* d, uint32_t n,
                                                        const AudioBufferFormat& f,
                                                        double t) { stats.OnSound(d, n, f, t); });

    // The failure count is taken before play, so reads that failed while the catalogue loaded are
    // not blamed on playback.
    const uint32_t failedBefore = QDiskSystem::Instance().ReadFailures();
    facade::SetSpeed(o.speed);
    facade::PlayIndex(o.index);
    // The seek becomes a frame number at the first recording's rate. For example, 2.5 s at 30 fps
    // is frame 75, and the cast drops any fraction.
    if (o.seek > 0) facade::SeekTo(static_cast<int>(o.seek * fps));
    {
        // playing starts flash counting only now, so the still picture shown before play is
        // ignored. startSchedule makes the next frame begin a fresh schedule in OnFrame.
        std::lock_guard lock(stats.mutex);
        stats.playing = true;
        stats.startSchedule = true;
    }
    if (facade::Play() != 0) {
        std::fprintf(stderr, "play: nothing to play\n");
        return 1;
    }
    int recordings = 1;
    const double start = PlayStats::NowMs();
    bool end = false;
    bool removed = false;
    // The handlers are installed again once Play has started, so that this command's handler is
    // the one that receives the signals.
    std::signal(SIGINT, OnPlayInterrupt);
    std::signal(SIGTERM, OnPlayInterrupt);
    // The loop stops on idle, source reset, an interrupt, or when --seconds has elapsed. A value
    // of 0 means no time limit.
    while (!end && !g_interrupted.load() &&
           (o.seconds <= 0 || PlayStats::NowMs() - start < o.seconds * 1000)) {
        UiMessage m;
        // Take waits up to 50 ms; on a timeout the loop simply checks its conditions again.
        if (!session.Notifier().Take(m, 50)) continue;
        if (m.Id == msg::kPlayIdle) end = true;
        // A source reset ends the loop and counts as the card being removed.
        if (m.Id == msg::kSourceReset) end = removed = true;
        // m.Value is the index of the next recording. frameMs is recomputed under the lock because
        // the playback thread reads it in OnFrame.
        if (m.Id == msg::kPlayNext) {
            ++recordings;
            const int rate = std::max(1, session.FrameRate(static_cast<int>(m.Value)));
            std::lock_guard lock(stats.mutex);
            stats.frameMs = 1000.0 / (rate * kFactors[o.speed]);
        }
    }
    // Playback stops before the default handlers return and the observers are detached.
    facade::Stop();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int c = 0; c < 2; ++c)
        if (session.Video(c)) session.Video(c)->SetFrameObserver(nullptr);
    if (session.AudioDevice()) session.AudioDevice()->SetPlayObserver(nullptr);
    if (o.stats) Report(stats, recordings, o.json);
    // Card failures are reported even after an interrupt.
    int failures = ReportCardFailures(session, args.Positional()[0], removed, failedBefore);
    // Cut recordings are looked for only when the playlist ended on its own, using the number of
    // recordings started.
    if (end && !g_interrupted.load() &&
        ReportCutRecordings(session, args.Positional()[0], o.index, recordings) != 0)
        failures = 1;
    // An interrupt overrides every other result.
    if (g_interrupted.load()) {
        std::fprintf(stderr, "play: stopped\n");
        return 1;
    }
    return failures;
}

// The listed names are the options RunPlay and ParseOptions read with Args::Value.
const CommandRegistrar kRegistrar{
    Command{"play",
            "play SOURCE [--recording N] [--seek SECONDS] [--speed 1/5..5] [--seconds T] "
            "[--audio-file RAW] [--stats] [--json] [--password-stdin]",
            "play recordings headless with real decoding and sound; --stats measures sync",
            {"recording", "seek", "speed", "seconds", "audio-file"},
            RunPlay}};

}  // namespace
}  // namespace zr::cli
