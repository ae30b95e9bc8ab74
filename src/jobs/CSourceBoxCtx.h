#pragma once
// The job runner: runs one long card or file operation at a time on its own
// thread (backup, KML export, repair, delete, unlock of groups), with its own
// raw handle to the card, and reports progress and the end to the user
// interface by posted messages. Jobs register themselves by event code, so
// a new job is a new GroupJob class and one RegisterJob call.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/UiMessages.h"
#include "jobs/CJobCard.h"
#include "jobs/CSourceCtx.h"
#include "jobs/GroupJob.h"
#include "jobs/JobEntry.h"
#include "jobs/JobHost.h"
#include "jobs/JobProgress.h"
#include "jobs/JobRecording.h"

namespace zr {

class CSourceBoxCtx : public CSourceCtx {
  public:
    static constexpr uint32_t kChunkBufferBytes = 0x240000;  // 2.25 MiB
    static constexpr unsigned kCloseWaitMs = 10000;
    static constexpr intptr_t kFailureValue = -9;

    // Open results of OpenCard.
    static constexpr int32_t kNoMemory = -6;

    // The runner comes with the backup job registered.
    explicit CSourceBoxCtx(JobHost& host);
    ~CSourceBoxCtx() override;

    // Adds a job, replacing the one registered for the same event code.
    void RegisterJob(std::unique_ptr<GroupJob> job);
    GroupJob* FindJob(int32_t event) const;

    // Hands over a job list (copied), the event code and the request's value
    // (the backup's channel selection). Stored only while no job thread
    // exists; false otherwise, or for an empty list.
    bool SetJob(const JobEntry* list, uint32_t count, int32_t event, int32_t value);
    // Takes what the job needs of the host and starts the thread; false when
    // no job is set or a job thread runs. The card is opened and its table
    // read on the job's thread (a slow card never holds the caller): a card
    // that fails there ends the job with 8032 and LastCardFailure.
    bool Start() override;
    // Clears the running flag, waits up to ms for the job and forgets it.
    void Stop(unsigned ms) override;
    void Close() override;

    // The selection rule: skip `First` recordings, then take `Count` (at
    // least one); consumes the counts in the entry. Positions beyond the
    // play list are not returned.
    static std::vector<size_t> SelectRecordings(JobEntry& entry, size_t playListSize);
    // The lock-map slots of the entry's recordings, in play-list order (a
    // group's slots need not be consecutive: the recorder wraps around its
    // slot table). Leaves the entry's counts as they are.
    std::vector<uint32_t> SlotsOf(const JobEntry& entry) const;

    // For the jobs (runner thread).
    JobHost& Host() { return m_host; }
    CJobCard& Card() { return m_card; }
    // The host's card disk as Start took it; -1 when the source is no card
    // (the host's own answer may change meanwhile).
    int CardDisk() const { return m_cardDisk.load(); }
    const std::vector<JobRecording>& PlayList() const { return m_playList; }
    std::vector<JobEntry>& Jobs() { return m_jobs; }
    int32_t EventCode() const { return m_event.load(); }
    int32_t JobValue() const { return m_value.load(); }
    uint8_t* ChunkBuffer() { return m_chunkBuffer.get(); }
    bool Post(int message, intptr_t value = 0,
              std::shared_ptr<const MessagePayload> payload = nullptr) {
        return m_host.PostToUI(message, value, std::move(payload));
    }
    // The job shows a message box: text `textId` with `icon` (msg::kJobMessage).
    bool ShowMessage(int32_t textId, msg::NoticeIcon icon);
    // Ends a job that went its own way: clears the job state, posts 8025.
    void FinishJob();
    // Ends a card maintenance job: clears the job state and posts its own
    // end message instead of 8025.
    void FinishToolJob(int message, intptr_t value, std::shared_ptr<const MessagePayload> payload);
    void SetOutcome(JobOutcome outcome) { m_outcome.store(outcome); }
    void AddProgress(uint64_t bytesRead, uint64_t bytesWritten);
    // The job's progress: its whole work in units, then the units done. The
    // user interface gets msg::kJobProgress with the percent (0..100)
    // whenever it grew; Begin reports 0.
    void BeginProgress(uint64_t totalUnits);
    void AdvanceProgress(uint64_t units = 1);
    void ReachProgress(uint64_t unitsDone);
    // How many recordings the job's entries select: the usual total.
    uint64_t SelectedRecordings() const;
    void AddRecordingDone() { m_recordingsDone.fetch_add(1); }
    void AddOutputFile(const std::string& path);
    // What went wrong or was left out, in words for the user (the system's
    // error and the path, or what is wrong with a recording).
    void AddProblem(const std::string& text);
    // What was left out for a reason that is no fault (a recording without
    // frames, cut by a power loss), for the user to know.
    void AddNote(const std::string& text);

    // For front ends, from any thread.
    JobOutcome Outcome() const { return m_outcome.load(); }
    uint64_t BytesRead() const { return m_bytesRead.load(); }
    uint64_t BytesWritten() const { return m_bytesWritten.load(); }
    uint32_t RecordingsDone() const { return m_recordingsDone.load(); }
    // The last percent the running job reported.
    int ProgressPercent() const { return m_percent.load(); }
    // Files the last job finished (copy; safe while it runs).
    std::vector<std::string> OutputFiles() const;
    // The problems of the last job (copy; safe while it runs).
    std::vector<std::string> Problems() const;
    std::vector<std::string> Notes() const;

    // Why the last job could not begin with its card: the step that failed
    // on the job's thread, its result and the system's error (0: none).
    struct CardFailure {
        enum class Step : int32_t { None, Open, Table };
        Step step = Step::None;
        int32_t result = 0;  // the open's result (CJobCard, kNoMemory)
        int error = 0;
    };
    CardFailure LastCardFailure() const;
    // The failure's reason in words: the system's error, or what the open found.
    static std::string CardFailureReason(const CardFailure& failure);

  protected:
    int Run() override;

  private:
    // Opens the card of disk `disk`; 0, or -1 / -6 / -7.
    int32_t OpenCard(int disk);
    // The job's thread, before the job: opens the card when the job needs it
    // and builds the play list from its table; false (with the failure
    // recorded) when the card can't be opened or its table read.
    bool ReadyCard(const GroupJob& job);
    void FailCard(CardFailure::Step step, int32_t result, int error);
    void BuildPlayList(const std::vector<JobRecording>& table);
    void ClearJobState();
    void ReportPercent(int percent);

    JobHost& m_host;
    std::map<int32_t, std::unique_ptr<GroupJob>> m_registered;
    CJobCard m_card;
    std::unique_ptr<uint8_t[]> m_chunkBuffer;
    std::vector<JobEntry> m_jobs;
    std::vector<JobRecording> m_playList;
    // Taken from the host by Start, for the job's thread.
    std::atomic<int> m_cardDisk{-1};
    std::vector<ZRFileInfo> m_chosen;
    std::atomic<int32_t> m_event{AVI_EVENT_NONE};
    std::atomic<int32_t> m_value{0};
    std::atomic<JobOutcome> m_outcome{JobOutcome::None};
    std::atomic<uint64_t> m_bytesRead{0};
    std::atomic<uint64_t> m_bytesWritten{0};
    std::atomic<uint32_t> m_recordingsDone{0};
    JobProgress m_progress;  // the job's thread only
    std::atomic<int> m_percent{0};
    mutable std::mutex m_filesMutex;
    std::vector<std::string> m_outputFiles;
    std::vector<std::string> m_problems;
    std::vector<std::string> m_notes;
    CardFailure m_cardFailure;  // under m_filesMutex
};

}  // namespace zr
