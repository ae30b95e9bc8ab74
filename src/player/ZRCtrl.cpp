/*
 * Implements the player controller's per-channel setup, source parsing and its one-at-a-time
 * background job control. A process-wide factory behind a mutex supplies each channel's video and
 * audio contexts. CreateContexts fills in only what a channel still lacks, so it can be called
 * again after a partial failure. Jobs run on m_jobRunner. m_jobRunning is set before each start
 * and cleared by StopJob, by a failed start, or when PostToUI sees an end message. Every start
 * first stops the runner, so an ended job's thread is gone before the next job is set.
 */
#include "player/ZRCtrl.h"

#include <atomic>
#include <cctype>

#include "engine/UiMessages.h"
#include "jobs/CardCallJob.h"
#include "jobs/DeleteGroupJob.h"
#include "jobs/ExportJob.h"
#include "jobs/FormatCardJob.h"
#include "jobs/GpxExportJob.h"
#include "jobs/KmlExportJob.h"
#include "jobs/RemoveFormatJob.h"
#include "jobs/RepairJob.h"
#include "jobs/SpeedTestJob.h"
#include "jobs/UnlockGroupJob.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace zr {
namespace {

// Shared by every controller; CreateContexts copies it under this mutex, and SetContextFactory
// replaces it under the same mutex.
std::mutex g_factoryMutex;
ZRCtrl::ContextFactory g_factory;
// exchange returns the old value, so only the first controller to be constructed opens the log,
// even when two are constructed at once.
std::atomic<bool> g_logOpened{false};

// Bounds check behind every per-channel accessor: an out-of-range channel yields null, 0 or false
// instead of indexing past m_channels.
bool ValidChannel(int channel) {
    return channel >= 0 && channel < ZRCtrl::kChannels;
}

std::string Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

}  // namespace

// Only later CreateContexts calls use the new factory; contexts already made stay as they are.
void ZRCtrl::SetContextFactory(ContextFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

ZRCtrl::ZRCtrl() {
    // The first controller starts a fresh log.
    if (!g_logOpened.exchange(true)) Trace::OpenLogFile();
    // The runner comes with the backup; the other group jobs join it here.
    m_jobRunner.RegisterJob(std::make_unique<DeleteGroupJob>());
    m_jobRunner.RegisterJob(std::make_unique<UnlockGroupJob>());
    m_jobRunner.RegisterJob(std::make_unique<RepairJob>());
    m_jobRunner.RegisterJob(std::make_unique<KmlExportJob>());
    m_jobRunner.RegisterJob(std::make_unique<GpxExportJob>());
    m_jobRunner.RegisterJob(std::make_unique<ExportJob>());
    m_jobRunner.RegisterJob(std::make_unique<FormatCardJob>());
    m_jobRunner.RegisterJob(std::make_unique<RemoveFormatJob>());
    m_jobRunner.RegisterJob(std::make_unique<SpeedTestJob>());
    m_jobRunner.RegisterJob(std::make_unique<CardCallJob>());
}

// The job is stopped first, because the runner's thread may call back into the controller while
// the channels are being torn down.
ZRCtrl::~ZRCtrl() {
    StopJob();
    for (auto& c : m_channels) {
        // Wake producers before the queues go away.
        if (c.videoQueue) c.videoQueue->Close();
        if (c.audioQueue) c.audioQueue->Close();
        c.video.reset();
        c.audio.reset();
    }
}

// The factory is copied, so its functions run without g_factoryMutex held. A failure does not stop
// the loop: queues are still made for both channels when there is no factory, but the result is
// then false.
bool ZRCtrl::CreateContexts() {
    ContextFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = g_factory;
    }
    bool ok = true;
    for (int i = 0; i < kChannels; ++i) {
        Channel& c = m_channels[i];
        if (!c.videoQueue) {
            // Capacity is read at creation, so SetMaxVideoEntries affects only queues made after
            // it.
            c.videoQueue = std::make_unique<CVBuffer2>(m_maxVideoEntries.load());
            if (!c.videoQueue->Init(kVideoQueueBytes, kQueueValue, true)) ok = false;
        }
        if (!c.audioQueue) {
            c.audioQueue = std::make_unique<CABuffer2>();
            if (!c.audioQueue->Init(kAudioQueueBytes, kQueueValue, true)) ok = false;
        }
        if (!c.video) {
            if (factory.video) c.video = factory.video(*this, i, c.window);
            if (!c.video) ok = false;
        }
        if (!c.audio) {
            if (factory.audio) c.audio = factory.audio(*this, i);
            if (!c.audio) ok = false;
            // Applies the volume stored by an earlier SetVolume, made before this output existed.
            if (c.audio) c.audio->SetVolume(c.volume.load());
        }
    }
    return ok;
}

// Returns 0 when m_snapshot refuses the request. Otherwise every existing video context is
// refreshed, so a paused picture is drawn again and can be captured.
int ZRCtrl::RequestSnapshot(bool autoName, int value1, int value2, const std::string& target) {
    if (!m_snapshot.Request(autoName, value1, value2, target)) return 0;
    for (auto& channel : m_channels)
        if (channel.video) channel.video->Refresh();
    return 1;
}

// The flag is cleared before the notifier is checked, so an end message clears it even when no
// notifier is set; the result is false in that case.
bool ZRCtrl::PostToUI(int message, intptr_t value, std::shared_ptr<const MessagePayload> payload) {
    // The runner's end messages are where a job stops running.
    if (message == msg::kJobDone || message == msg::kError || msg::EndsCardTool(message))
        m_jobRunning.store(0);
    Notifier* n = m_notify.load();
    if (!n) return false;
    return n->Post(UiMessage{message, this, value, std::move(payload)});
}

void ZRCtrl::SetNotifyWindow(Notifier* notifier, void*) {
    // The second handle has no use here.
    m_notify.store(notifier);
}

void ZRCtrl::SetVideoWindows(DisplayFrameBuffer* channel0, DisplayFrameBuffer* channel1) {
    m_channels[0].window = channel0;
    m_channels[1].window = channel1;
}

DisplayFrameBuffer* ZRCtrl::VideoWindow(int channel) const {
    return ValidChannel(channel) ? m_channels[channel].window : nullptr;
}

// The volume is stored even without an audio output; CreateContexts applies it when the output is
// made.
bool ZRCtrl::SetVolume(int channel, int32_t volume) {
    if (!ValidChannel(channel)) return false;
    m_channels[channel].volume.store(volume);
    if (m_channels[channel].audio) m_channels[channel].audio->SetVolume(volume);
    return true;
}

int32_t ZRCtrl::Volume(int channel) const {
    return ValidChannel(channel) ? m_channels[channel].volume.load() : 0;
}

int ZRCtrl::SetSource(const std::string& text) {
    StopJob();
    m_source = Trim(text);
    const size_t sep = m_source.find("://");
    if (sep == std::string::npos) {
        m_cardFlag = 0;
        m_sourceText = m_source.size() > 2 ? m_source.substr(2, kMaxSourceText) : "";
    } else {
        m_cardFlag = m_source.compare(0, sep, "car2") == 0 ? 1 : 0;
        m_sourceText = m_source.substr(sep + 3, kMaxSourceText);
    }
    // For a non-card source CardDiskNumber is -1, which is passed to ForDisk as it stands.
    m_sourceLease = DiskLease::ForDisk(CardDiskNumber());
    return m_cardFlag;
}

void ZRCtrl::SetDevicePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_pathMutex);
    m_devicePath = path;
}

std::string ZRCtrl::DevicePath() const {
    std::lock_guard<std::mutex> lock(m_pathMutex);
    return m_devicePath;
}

VideoContextInstance* ZRCtrl::VideoContext(int channel) const {
    return ValidChannel(channel) ? m_channels[channel].video.get() : nullptr;
}
AudioOutputInstance* ZRCtrl::AudioOutput(int channel) const {
    return ValidChannel(channel) ? m_channels[channel].audio.get() : nullptr;
}
CVBuffer2* ZRCtrl::VideoQueue(int channel) const {
    return ValidChannel(channel) ? m_channels[channel].videoQueue.get() : nullptr;
}
CABuffer2* ZRCtrl::AudioQueue(int channel) const {
    return ValidChannel(channel) ? m_channels[channel].audioQueue.get() : nullptr;
}

}  // namespace zr

namespace zr {

// Reads a single digit: text "12" gives 1. Any non-card source, empty text or non-digit start
// gives -1.
int ZRCtrl::CardDiskNumber() const {
    if (m_cardFlag != 1 || m_sourceText.empty() ||
        !std::isdigit(static_cast<unsigned char>(m_sourceText[0])))
        return -1;
    return m_sourceText[0] - '0';
}

// Returns a copy taken under the lock, so a job thread can use it while SetPlayList replaces the
// list.
std::vector<ZRFileInfo> ZRCtrl::PlayList() const {
    std::lock_guard<std::mutex> lock(m_playListMutex);
    return m_playList;
}

void ZRCtrl::SetPlayList(std::vector<ZRFileInfo> list) {
    std::lock_guard<std::mutex> lock(m_playListMutex);
    m_playList = std::move(list);
}

// Hands the same lookup to the KML and GPX jobs, skipping either one whose registered job is not a
// TrackExportJob.
void ZRCtrl::SetTrackLookup(GpsBlockLookup* lookup) {
    for (int32_t event : {int32_t{AVI_EVENT_KML_BY_GROUP}, AVI_EVENT_GPX_BY_GROUP})
        if (auto* track = dynamic_cast<TrackExportJob*>(m_jobRunner.FindJob(event)))
            track->SetLookup(lookup);
}

ExportJob* ZRCtrl::Export() const {
    return dynamic_cast<ExportJob*>(m_jobRunner.FindJob(AVI_EVENT_EXPORT_MP4));
}

// Always returns 0.
int ZRCtrl::StopJob() {
    m_jobRunning.store(0);
    // Waits for a running job to see the cleared flag (on the runner's end
    // condition); without a job thread there is nobody to wait for.
    m_jobRunner.Stop(CSourceBoxCtx::kCloseWaitMs);
    return 0;
}

// Refuses a null list, a zero count, or a first entry with an empty path. A request is refused
// only when the flag is set and the runner's thread still runs; in any other state it goes on
// after the Stop below.
bool ZRCtrl::StartGroupJob(const JobEntry* list, uint32_t count, int32_t event, int32_t value) {
    if (!list || count == 0 || list[0].PathEmpty()) return false;
    // One job at a time: a request while one runs is refused and the running
    // job goes on untouched.
    if (m_jobRunning.load() != 0 && m_jobRunner.IsRunning()) {
        ZR_LOG("IBPL: BackupFATByGroup() Failed: a job is running\n");
        return false;
    }
    // A job that has posted its end may still be leaving its thread; the
    // runner takes a new job only once that thread is gone.
    m_jobRunner.Stop(CSourceBoxCtx::kCloseWaitMs);
    // Set before Start. Otherwise a short job could post its end, clearing the flag, and then be
    // marked running again here with nothing left to clear it.
    m_jobRunning.store(1);
    if (!m_jobRunner.SetJob(list, count, event, value) || !m_jobRunner.Start()) {
        ZR_LOG("IBPL: BackupFATByGroup() Failed...\n");
        m_jobRunning.store(0);
        // Nothing started: forget the job that was handed over.
        m_jobRunner.Stop(CSourceBoxCtx::kCloseWaitMs);
        return false;
    }
    // Started: a short job may already have ended (and cleared the flag).
    return true;
}

// The header template goes to the format job whenever that job is registered, whatever the event;
// the tool then starts only if RunnerFree allows it.
bool ZRCtrl::StartCardTool(int32_t event, const std::string& drive,
                           std::vector<uint8_t> headerTemplate) {
    if (!RunnerFree()) return false;
    if (auto* format = dynamic_cast<FormatCardJob*>(m_jobRunner.FindJob(CARD_EVENT_FORMAT)))
        format->SetHeaderTemplate(std::move(headerTemplate));
    return StartOnRunner(event, drive);
}

// The job and the body are checked before RunnerFree, so an invalid request does not stop the
// runner.
bool ZRCtrl::StartCardCall(const std::string& drive, std::function<void(CSourceBoxCtx&)> body) {
    auto* call = dynamic_cast<CardCallJob*>(m_jobRunner.FindJob(CARD_EVENT_CALL));
    if (!call || !body || !RunnerFree()) return false;
    call->SetBody(std::move(body));
    return StartOnRunner(CARD_EVENT_CALL, drive);
}

// Returns true only after Stop has waited, so a true result also means any ended job's thread is
// gone.
bool ZRCtrl::RunnerFree() {
    // One job at a time: a running one is never replaced.
    if (m_jobRunning.load() != 0 && m_jobRunner.IsRunning()) return false;
    // A job that has posted its end may still be leaving its thread.
    m_jobRunner.Stop(CSourceBoxCtx::kCloseWaitMs);
    return true;
}

// Runs the job on a single entry built from drive, with value 0. An empty drive, or a path SetPath
// rejects, returns false before the flag is touched.
bool ZRCtrl::StartOnRunner(int32_t event, const std::string& drive) {
    JobEntry entry;
    if (drive.empty() || !entry.SetPath(drive)) return false;
    m_jobRunning.store(1);
    if (!m_jobRunner.SetJob(&entry, 1, event, 0) || !m_jobRunner.Start()) {
        m_jobRunning.store(0);
        m_jobRunner.Stop(CSourceBoxCtx::kCloseWaitMs);
        return false;
    }
    return true;
}

// Does nothing when no format job is registered.
void ZRCtrl::RequestFormatStop() {
    if (auto* format = dynamic_cast<FormatCardJob*>(m_jobRunner.FindJob(CARD_EVENT_FORMAT)))
        format->RequestStop();
}

}  // namespace zr
