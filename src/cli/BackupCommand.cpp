// backup: copies clips of a card into AVI files through the job runner, with
// a progress line on standard error and the written files on standard output.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "cli/CardCommand.h"
#include "cli/CardSource.h"
#include "cli/CommandRegistry.h"
#include "engine/RecordingCatalogue.h"
#include "engine/RecordingTime.h"
#include "jobs/CSourceBoxCtx.h"
#include "platform/DiskTable.h"
#include "player/ClipBuilder.h"
#include "storage/QDiskSystem.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage =
    "backup SOURCE --out DIR [--clips LIST | --all] [--channel both|left|right]";
constexpr const char* kDiskFullText = "Make sure the disk capacity is adequate !!";  // 353

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted.store(true); }

class CliJobHost : public JobHost {
  public:
    CliJobHost(int disk, std::string device, std::vector<ZRFileInfo> list)
        : m_disk(disk), m_device(std::move(device)), m_list(std::move(list)) {}

    bool PostToUI(int message, intptr_t) override {
        if (message == 8026) m_seconds.fetch_add(1);
        return true;
    }
    void ShowJobMessage(int textId) override {
        if (textId == 353) std::fprintf(stderr, "backup: %s\n", kDiskFullText);
    }
    int CardDiskNumber() const override { return m_disk; }
    std::string DevicePath() const override { return m_device; }
    std::vector<ZRFileInfo> PlayList() const override { return m_list; }
    uint64_t SecondsDone() const { return m_seconds.load(); }

  private:
    int m_disk;
    std::string m_device;
    std::vector<ZRFileInfo> m_list;
    std::atomic<uint64_t> m_seconds{0};
};

// "1,3,5-7" (1-based clip numbers) into 0-based clip indexes.
bool ParseClipList(const std::string& text, int clipCount, std::set<int>& clips) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
        at = comma == std::string::npos ? text.size() : comma + 1;
        const size_t dash = item.find('-');
        int low = 0, high = 0;
        try {
            size_t used = 0;
            low = std::stoi(item.substr(0, dash), &used);
            high = dash == std::string::npos ? low : std::stoi(item.substr(dash + 1));
        } catch (...) {
            return false;
        }
        if (low < 1 || high < low || high > clipCount) return false;
        for (int c = low; c <= high; ++c) clips.insert(c - 1);
    }
    return !clips.empty();
}

bool ParseChannel(const std::string& text, int32_t& value) {
    if (text == "both") value = 0;
    else if (text == "left") value = 1;
    else if (text == "right") value = 2;
    else return false;
    return true;
}

void DrawProgress(const CSourceBoxCtx& runner, const CliJobHost& host, uint32_t recordings,
                  uint64_t totalSeconds, double elapsed, bool terminal) {
    const uint64_t done = host.SecondsDone();
    const double mib = static_cast<double>(runner.BytesWritten()) / 1048576.0;
    const double rate = elapsed > 0 ? mib / elapsed : 0;
    const double left =
        done > 0 && totalSeconds > done ? elapsed * static_cast<double>(totalSeconds - done) / done
                                        : 0;
    std::fprintf(stderr, "%sbackup: %u/%u recordings, %.1f MiB, %.1f MiB/s, %.0f s left   %s",
                 terminal ? "\r" : "", runner.RecordingsDone(), recordings, mib, rate, left,
                 terminal ? "" : "\n");
    std::fflush(stderr);
}

int RunBackup(const Args& args) {
    CardDrive drive;
    if (int rc = ResolveCardDrive(args, "backup", 1, kUsage, drive)) return rc;
    const auto out = args.Value("out");
    int32_t channel = 0;
    if (!out || out->empty() || (args.Has("all") == args.Has("clips")) ||
        !ParseChannel(args.ValueOr("channel", "both"), channel)) {
        std::fprintf(stderr, "backup: usage: zurizo-cli %s\n", kUsage);
        return kExitUsage;
    }
    std::error_code ec;
    std::filesystem::create_directories(*out, ec);
    if (!std::filesystem::is_directory(*out)) {
        std::fprintf(stderr, "backup: %s is not a folder we can use\n", out->c_str());
        return kExitFailed;
    }

    QDiskSystem card;
    if (int rc = card.Init(drive.letter); rc != 0) {
        std::fprintf(stderr, "backup: %s: %s\n", drive.source.c_str(), MountResultText(rc));
        return kExitFailed;
    }
    RecordingCatalogue catalogue(&card);
    catalogue.SetKind(RecordingCatalogue::kCard);
    catalogue.LoadFileList(std::string());
    const std::vector<ZRFileInfo> entries = catalogue.Entries();
    const int disk = card.PhysicalDiskNumber();
    card.CloseAll();
    const ClipList clips = BuildClips(entries);
    if (clips.rows.empty()) {
        std::fprintf(stderr, "backup: Disk data error or no video data!!\n");
        return kExitFailed;
    }
    std::set<int> chosen;
    if (args.Has("all")) {
        for (const ClipRow& row : clips.rows) chosen.insert(row.clip);
    } else if (!ParseClipList(*args.Value("clips"), static_cast<int>(clips.rows.size()), chosen)) {
        std::fprintf(stderr, "backup: --clips takes clip numbers 1..%zu like 1,3,5-7\n",
                     clips.rows.size());
        return kExitUsage;
    }

    // One job entry per clip, named after the clip's start time.
    std::vector<JobEntry> jobs;
    uint32_t recordings = 0;
    uint64_t seconds = 0;
    for (int c : chosen) {
        const ClipRow& row = clips.rows[static_cast<size_t>(c)];
        JobEntry e;
        e.Slot = clips.records[static_cast<size_t>(row.firstRecord)].slot;
        e.First = static_cast<uint32_t>(row.firstRecord);
        e.Count = static_cast<uint32_t>(row.recordCount);
        const std::string name =
            FormatLocalTime(clips.records[static_cast<size_t>(row.firstRecord)].startTime,
                            "F%Y-%m-%d-%H-%M-%S");
        if (!e.SetPath((std::filesystem::path(*out) / name).string())) {
            std::fprintf(stderr, "backup: the output path is too long\n");
            return kExitFailed;
        }
        jobs.push_back(e);
        recordings += static_cast<uint32_t>(row.recordCount);
        for (int r = 0; r < row.recordCount; ++r) {
            const FileRecord& rec = clips.records[static_cast<size_t>(row.firstRecord + r)];
            seconds += rec.frameRate ? rec.frames / rec.frameRate : 0;
        }
    }

    const auto volume = DiskTable::Instance().FindByLetter(drive.letter);
    CliJobHost host(disk, volume ? volume->volumePath : drive.source, entries);
    CSourceBoxCtx runner(host);
    if (!runner.SetJob(jobs.data(), static_cast<uint32_t>(jobs.size()), AVI_EVENT_RECORD_BY_GROUP,
                       channel) ||
        !runner.Start()) {
        std::fprintf(stderr, "backup: %s\n", text::kCardLocked);
        return kExitFailed;
    }
    std::signal(SIGINT, OnInterrupt);
    const bool terminal = ::isatty(2) != 0;
    const auto start = std::chrono::steady_clock::now();
    int ticks = 0;
    while (runner.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (g_interrupted.load()) runner.Stop(CSourceBoxCtx::kCloseWaitMs);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (terminal || ++ticks % 20 == 0)
            DrawProgress(runner, host, recordings, seconds, elapsed, terminal);
    }
    runner.Stop(CSourceBoxCtx::kCloseWaitMs);
    std::signal(SIGINT, SIG_DFL);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DrawProgress(runner, host, recordings, seconds, elapsed, false);
    for (const std::string& file : runner.OutputFiles()) std::printf("%s\n", file.c_str());
    switch (runner.Outcome()) {
        case JobOutcome::Succeeded:
            return 0;
        case JobOutcome::Stopped:
            std::fprintf(stderr, "backup: stopped; the files listed are complete\n");
            return kExitFailed;
        case JobOutcome::DiskFull:
            return kExitFailed;
        default:
            std::fprintf(stderr, "backup: %s\n", text::kCardLocked);
            return kExitFailed;
    }
}

const CommandRegistrar kRegistrar{Command{
    "backup", kUsage,
    "copy clips of a card into AVI files (half-height pictures to full height, one channel "
    "of two-channel recordings on request)",
    {"out", "clips", "channel"},
    RunBackup}};

}  // namespace
}  // namespace zr::cli
