#pragma once
// The player controller: owns what presents (both channels' video and audio
// contexts and queues), the display settings the renderers read, the route
// to the user interface, the source text and the card maintenance object.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/AudioOutputInstance.h"
#include "engine/CABuffer2.h"
#include "engine/CVBuffer2.h"
#include "engine/VideoContextInstance.h"
#include "engine/ZRFileInfo.h"
#include "jobs/CSourceBoxCtx.h"
#include "jobs/GpsBlockLookup.h"
#include "jobs/JobEntry.h"
#include "jobs/JobHost.h"
#include "platform/DiskLease.h"
#include "player/Notifier.h"
#include "present/CSnapshot.h"
#include "present/DisplayFrameBuffer.h"
#include "present/PresentHost.h"
#include "present/PresentSettings.h"
#include "storage/CDiskSystem.h"

namespace zr {

class ExportJob;

class ZRCtrl : public PresentHost, public JobHost {
  public:
    static constexpr int kChannels = 2;
    static constexpr uint32_t kVideoQueueBytes = 0x300000;
    static constexpr uint32_t kAudioQueueBytes = 441000;
    static constexpr int32_t kQueueValue = 0x40000;
    static constexpr size_t kMaxSourceText = 260;

    // Makes the presentation contexts of a channel; the front end (or a
    // test) installs it, usually PresentationContexts::Factory(). Without
    // one the channels have queues only.
    struct ContextFactory {
        std::function<std::unique_ptr<VideoContextInstance>(ZRCtrl&, int channel,
                                                            DisplayFrameBuffer* display)>
            video;
        std::function<std::unique_ptr<AudioOutputInstance>(ZRCtrl&, int channel)> audio;
    };
    static void SetContextFactory(ContextFactory factory);

    ZRCtrl();
    ~ZRCtrl() override;
    ZRCtrl(const ZRCtrl&) = delete;
    ZRCtrl& operator=(const ZRCtrl&) = delete;

    // Creates what is missing of channel 0, then channel 1; false when any
    // creation failed.
    bool CreateContexts();

    // PresentHost and JobHost.
    PresentSettings& Settings() override { return m_settings; }
    bool PostToUI(int message, intptr_t value,
                  std::shared_ptr<const MessagePayload> payload = nullptr) override;
    CSnapshot* Snapshot() override { return &m_snapshot; }

    // Asks both renderers for a snapshot of their next drawn frame and
    // repaints them so that a paused picture is drawn again. 0 when refused
    // (empty target, or both channels still have a request pending), else 1.
    int RequestSnapshot(bool autoName, int value1, int value2, const std::string& target);

    void SetNotifyWindow(Notifier* notifier, void* second);
    Notifier* NotifyWindow() const { return m_notify.load(); }
    // The displays the channels' renderers publish into (made when the
    // player is created, so set them before).
    void SetVideoWindows(DisplayFrameBuffer* channel0, DisplayFrameBuffer* channel1);
    DisplayFrameBuffer* VideoWindow(int channel) const;

    bool SetVolume(int channel, int32_t volume);
    int32_t Volume(int channel) const;

    // Parses "car2://N" (card flag 1, text "N") or a path (flag 0, the text
    // from its third character on). Returns the card flag.
    int SetSource(const std::string& text);
    const std::string& Source() const { return m_source; }
    const std::string& SourceText() const { return m_sourceText; }
    int CardFlag() const { return m_cardFlag; }

    void SetDevicePath(const std::string& path);
    std::string DevicePath() const override;

    // JobHost: the card the jobs work on and the list they choose from.
    int CardDiskNumber() const override;
    std::vector<ZRFileInfo> PlayList() const override;
    // The catalogue the user sees, handed over after every load.
    void SetPlayList(std::vector<ZRFileInfo> list);

    // Background jobs: one at a time on the job runner.
    int StopJob();
    bool StartGroupJob(const JobEntry* list, uint32_t count, int32_t event, int32_t value);
    // Format, remove format or speed test (CARD_EVENT_*) of `drive` on the
    // job runner; false when a job runs or it could not start. Progress and
    // the end come as messages (msg::kToolProgress, kToolDone, kSpeedTestDone).
    bool StartCardTool(int32_t event, const std::string& drive,
                       std::vector<uint8_t> headerTemplate = {});
    // Any other card operation, as a function run on the job runner (firmware
    // upload, password set and check, card open): false when a job runs. The
    // function ends the job itself with CSourceBoxCtx::FinishToolJob and a
    // message msg::EndsCardTool knows.
    bool StartCardCall(const std::string& drive, std::function<void(CSourceBoxCtx&)> body);
    // Any thread: a running format that has not written yet stops (its end
    // message carries CDiskSystem::kStoppedBeforeWriting); one that has goes on.
    void RequestFormatStop();
    CSourceBoxCtx& JobRunner() { return m_jobRunner; }
    // The MP4 export job registered on the runner.
    ExportJob* Export() const;
    // Where the KML job reads each recording's GPS block (null: nowhere).
    void SetTrackLookup(GpsBlockLookup* lookup);

    VideoContextInstance* VideoContext(int channel) const;
    AudioOutputInstance* AudioOutput(int channel) const;
    CVBuffer2* VideoQueue(int channel) const;
    CABuffer2* AudioQueue(int channel) const;
    CDiskSystem& DiskSystem() { return m_disk; }

    void SetMaxVideoEntries(int32_t n) { m_maxVideoEntries.store(n); }

    // Set while a job runs (cleared by its end message).
    std::atomic<int32_t> m_jobRunning{0};

  private:
    // Whether the runner may take a new job (it waits for an ended one).
    bool RunnerFree();
    bool StartOnRunner(int32_t event, const std::string& drive);

    struct Channel {
        std::unique_ptr<VideoContextInstance> video;
        std::unique_ptr<AudioOutputInstance> audio;
        std::unique_ptr<CVBuffer2> videoQueue;
        std::unique_ptr<CABuffer2> audioQueue;
        DisplayFrameBuffer* window = nullptr;
        std::atomic<int32_t> volume{0};
    };

    PresentSettings m_settings;
    CSnapshot m_snapshot{m_settings};
    std::atomic<Notifier*> m_notify{nullptr};
    Channel m_channels[kChannels];
    std::atomic<int32_t> m_maxVideoEntries{CVBuffer2::kDefaultMaxEntries};
    std::string m_source;
    std::string m_sourceText;
    int m_cardFlag = 0;
    // A card source keeps its disk number on the same image until the source
    // changes: the card's mount and the jobs' own card open it by number.
    DiskLease m_sourceLease;
    mutable std::mutex m_pathMutex;
    std::string m_devicePath;
    CDiskSystem m_disk;
    mutable std::mutex m_playListMutex;
    std::vector<ZRFileInfo> m_playList;
    // Last: its thread may call back into everything above until it stops.
    CSourceBoxCtx m_jobRunner{*this};
};

}  // namespace zr
