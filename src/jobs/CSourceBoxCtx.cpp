/*
 * Runs one registered job at a time on its own thread. SetJob stores the entry list, event code
 * and value. Start looks the job up by event code, takes the card disk and play list from the
 * host, resets the counters and result lists, then starts the thread. Run readies the card (open,
 * read its table, build the play list) before the job runs. Counters are atomics, while output
 * files, problems, notes and the card failure sit under m_filesMutex, so front ends can read
 * copies while the job runs.
 */
#include "jobs/CSourceBoxCtx.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "jobs/FATSaveByGroup.h"
#include "platform/SystemError.h"
#include "platform/Trace.h"

namespace zr {
namespace {

// Card slot names compare on their first eight characters, case-insensitively
// (only those pick a slot).
bool SameSlotName(const std::string& a, const std::string& b) {
    // Lengths are capped at eight before comparing: "ABC" against "abcdefghij" gives 3 against 8
    // and fails, while "ABCDEFGHX" against "abcdefghY" gives 8 and 8 and then matches letter by
    // letter.
    const size_t n = 8;
    if (std::min(a.size(), n) != std::min(b.size(), n)) return false;
    for (size_t i = 0; i < std::min(a.size(), n); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// FATSaveByGroup goes in under its own event code, and a later RegisterJob with the same code
// replaces it.
CSourceBoxCtx::CSourceBoxCtx(JobHost& host) : m_host(host) {
    RegisterJob(std::make_unique<FATSaveByGroup>());
}

CSourceBoxCtx::~CSourceBoxCtx() {
    // Waits up to kCloseWaitMs (10000 ms) for the thread before closing the card, so the job no
    // longer touches m_card when it closes.
    Stop(kCloseWaitMs);
    m_card.Close();
}

void CSourceBoxCtx::RegisterJob(std::unique_ptr<GroupJob> job) {
    if (!job) return;
    const int32_t code = job->EventCode();
    // Assigning by key destroys any job already registered for this code.
    m_registered[code] = std::move(job);
}

GroupJob* CSourceBoxCtx::FindJob(int32_t event) const {
    const auto it = m_registered.find(event);
    return it == m_registered.end() ? nullptr : it->second.get();
}

bool CSourceBoxCtx::SetJob(const JobEntry* list, uint32_t count, int32_t event, int32_t value) {
    // Refuses while the thread runs, so the list the job is walking is never replaced under it.
    if (HasThread() && IsRunning()) return false;
    if (!list || count == 0) return false;
    // The entries are copied, so the caller's array may go away after this returns.
    m_jobs.assign(list, list + count);
    m_event.store(event);
    m_value.store(value);
    return true;
}

int32_t CSourceBoxCtx::OpenCard(int disk) {
    // The buffer is made once and kept across opens; the nothrow allocation turns a failure into
    // kNoMemory (-6) instead of an exception.
    if (!m_chunkBuffer) {
        m_chunkBuffer.reset(new (std::nothrow) uint8_t[kChunkBufferBytes]);
        if (!m_chunkBuffer) return kNoMemory;
    }
    // A negative disk fails before the card is touched.
    if (disk < 0) return CJobCard::kDeviceFailed;
    return m_card.Open(disk);
}

// The host's play list (catalogue order) when it has one, located on the card
// by slot index (both come from the same reading of the slot table) and
// checked by name; otherwise the card's table order.
void CSourceBoxCtx::BuildPlayList(const std::vector<JobRecording>& table) {
    // With no host list, the play list is the card's table as read.
    if (m_chosen.empty()) {
        m_playList = table;
        return;
    }
    m_playList.clear();
    // Every chosen file gets an entry, in catalogue order, so play-list positions match the host's
    // list; Located is set only when a table entry matches both slot index and name.
    for (const ZRFileInfo& info : m_chosen) {
        JobRecording r;
        r.Name = info.Path;
        r.Header = info.Header;
        for (const JobRecording& t : table) {
            if (t.SlotIndex != info.Header.SlotIndex || !SameSlotName(t.Name, info.Path)) continue;
            r.SlotIndex = t.SlotIndex;
            r.FirstCluster = t.FirstCluster;
            r.SlotBase = t.SlotBase;
            r.Located = true;
            // The first matching table entry wins.
            break;
        }
        m_playList.push_back(r);
    }
}

bool CSourceBoxCtx::ReadyCard(const GroupJob& job) {
    // Card operations open their drive themselves and never walk the play
    // list: the card's table is not read for them.
    if (!job.NeedsCard()) return true;
    // A disk of -1 skips the open, and an already open card is reused as it is.
    const int disk = m_cardDisk.load();
    if (disk >= 0 && !m_card.IsOpen()) {
        const int32_t opened = OpenCard(disk);
        if (opened != CJobCard::kOk) {
            FailCard(CardFailure::Step::Open, opened, LastSystemError());
            return false;
        }
    }
    std::vector<JobRecording> table;
    // With no open card the table stays empty, so the play list built from the host's list holds
    // no located entry.
    if (m_card.IsOpen() && !m_card.ReadTable(table)) {
        FailCard(CardFailure::Step::Table, CJobCard::kDeviceFailed, LastSystemError());
        return false;
    }
    BuildPlayList(table);
    return true;
}

// The failure is stored under the lock because front ends read it through LastCardFailure from
// other threads.
void CSourceBoxCtx::FailCard(CardFailure::Step step, int32_t result, int error) {
    // Opened again by the next job: a card refused here may be another one then.
    m_card.Close();
    CardFailure failure;
    failure.step = step;
    failure.result = result;
    failure.error = error;
    {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        m_cardFailure = failure;
    }
    const char* what = step == CardFailure::Step::Open
                           ? "cannot open the card: "
                           : "cannot read the card's table of recordings: ";
    ZR_TRACE("CSourceBoxCtx: card not ready (%d, %d)", result, error);
    // For example, an open that failed with kNoMemory and error 0 adds "cannot open the card: not
    // enough memory".
    AddProblem(what + CardFailureReason(failure));
}

CSourceBoxCtx::CardFailure CSourceBoxCtx::LastCardFailure() const {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_cardFailure;
}

std::string CSourceBoxCtx::CardFailureReason(const CardFailure& failure) {
    // The system error wins; then memory; then the step. An Open with kDeviceFailed and error 0
    // reads "not in the recorder's format".
    if (failure.error != 0) return SystemFailureText(failure.error);
    if (failure.result == kNoMemory) return "not enough memory";
    if (failure.step == CardFailure::Step::Table) return "the read failed";
    return "not in the recorder's format";
}

bool CSourceBoxCtx::Start() {
    if (HasThread() && IsRunning()) return false;
    GroupJob* job = FindJob(m_event.load());
    // Start needs both a registered job for the stored event and a non-empty entry list.
    if (!job || m_jobs.empty()) return false;
    if (!m_chunkBuffer) {
        m_chunkBuffer.reset(new (std::nothrow) uint8_t[kChunkBufferBytes]);
        if (!m_chunkBuffer) return false;
    }
    // What the job's thread needs of the host (which the user interface
    // changes) is taken here; the card is read on the job's thread.
    m_cardDisk.store(job->NeedsCard() ? m_host.CardDiskNumber() : -1);
    if (job->NeedsCard())
        m_chosen = m_host.PlayList();
    else
        m_chosen.clear();
    // Everything a front end reads is reset here, so it reflects only the job about to start.
    m_playList.clear();
    m_outcome.store(JobOutcome::None);
    m_bytesRead.store(0);
    m_bytesWritten.store(0);
    m_recordingsDone.store(0);
    {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        m_outputFiles.clear();
        m_problems.clear();
        m_notes.clear();
        m_cardFailure = CardFailure{};
    }
    // Prepare runs on the caller's thread, before the job thread exists.
    job->Prepare();
    return CMyThread::Start();
}

void CSourceBoxCtx::ClearJobState() {
    m_event.store(AVI_EVENT_NONE);
    // With the list empty, Start fails until SetJob is called again.
    m_jobs.clear();
}

void CSourceBoxCtx::Stop(unsigned ms) {
    CMyThread::Stop(ms);
    ClearJobState();
    m_playList.clear();
    m_chosen.clear();
}

void CSourceBoxCtx::Close() {
    Stop(kCloseWaitMs);
    m_card.Close();
}

// With First=2, Count=3 and ten entries, positions 0 and 1 are skipped and 2, 3, 4 taken. With
// Count=0 and First=1, position 1 alone is taken. With three entries, First=1 and Count=5,
// positions 1 and 2 are taken and Count is left at 3.
std::vector<size_t> CSourceBoxCtx::SelectRecordings(JobEntry& entry, size_t playListSize) {
    std::vector<size_t> taken;
    for (size_t i = 0; i < playListSize; ++i) {
        if (entry.First > 0) {
            --entry.First;
            continue;
        }
        if (entry.Count >= 1) {
            --entry.Count;
            taken.push_back(i);
            if (entry.Count == 0) break;
            continue;
        }
        if (taken.empty()) {
            ZR_TRACE("CSourceBoxCtx record only one file");
            taken.push_back(i);
        }
        break;
    }
    return taken;
}

std::vector<uint32_t> CSourceBoxCtx::SlotsOf(const JobEntry& entry) const {
    // A copy is walked, so the caller's entry keeps its counts.
    JobEntry walk = entry;
    std::vector<uint32_t> slots;
    for (size_t position : SelectRecordings(walk, m_playList.size()))
        if (m_playList[position].Located) slots.push_back(m_playList[position].SlotIndex);
    return slots;
}

void CSourceBoxCtx::FinishJob() {
    ClearJobState();
    Post(msg::kJobDone);
}

void CSourceBoxCtx::FinishToolJob(int message, intptr_t value,
                                  std::shared_ptr<const MessagePayload> payload) {
    ClearJobState();
    // FinishToolJob marks success itself; FinishJob leaves the outcome to the job.
    m_outcome.store(JobOutcome::Succeeded);
    Post(message, value, std::move(payload));
}

bool CSourceBoxCtx::ShowMessage(int32_t textId, msg::NoticeIcon icon) {
    auto notice = std::make_shared<msg::JobNotice>();
    notice->TextId = textId;
    notice->Icon = icon;
    return m_host.PostToUI(msg::kJobMessage, textId, std::move(notice));
}

void CSourceBoxCtx::AddProgress(uint64_t bytesRead, uint64_t bytesWritten) {
    m_bytesRead.fetch_add(bytesRead);
    m_bytesWritten.fetch_add(bytesWritten);
}

void CSourceBoxCtx::BeginProgress(uint64_t totalUnits) {
    ReportPercent(m_progress.Begin(totalUnits));
}

void CSourceBoxCtx::AdvanceProgress(uint64_t units) {
    ReportPercent(m_progress.Advance(units));
}

void CSourceBoxCtx::ReachProgress(uint64_t unitsDone) {
    ReportPercent(m_progress.Reach(unitsDone));
}

void CSourceBoxCtx::ReportPercent(int percent) {
    // kNone from JobProgress means no new percent, so nothing is posted.
    if (percent == JobProgress::kNone) return;
    m_percent.store(percent);
    Post(msg::kJobProgress, percent);
}

uint64_t CSourceBoxCtx::SelectedRecordings() const {
    uint64_t count = 0;
    // Each entry is copied, so counting leaves m_jobs unconsumed.
    for (JobEntry walk : m_jobs) count += SelectRecordings(walk, m_playList.size()).size();
    return count;
}

void CSourceBoxCtx::AddOutputFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_outputFiles.push_back(path);
}

void CSourceBoxCtx::AddProblem(const std::string& text) {
    ZR_TRACE("CSourceBoxCtx: %s\n", text.c_str());
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_problems.push_back(text);
}

void CSourceBoxCtx::AddNote(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_notes.push_back(text);
}

std::vector<std::string> CSourceBoxCtx::Notes() const {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_notes;
}

std::vector<std::string> CSourceBoxCtx::Problems() const {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_problems;
}

std::vector<std::string> CSourceBoxCtx::OutputFiles() const {
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_outputFiles;
}

int CSourceBoxCtx::Run() {
    GroupJob* job = FindJob(m_event.load());
    ZR_TRACE("CSourceBoxCtx: thread start...%s", job ? job->EventName() : "");
    // The job runs only once the card is ready; either failure sets Failed and posts kError with
    // kFailureValue (-9). With no job for the event, nothing is posted.
    if (job && (!ReadyCard(*job) || !job->Run(*this))) {
        m_outcome.store(JobOutcome::Failed);
        Post(msg::kError, kFailureValue);
    }
    ZR_TRACE("CSourceBoxCtx: thread quit!");
    // The running flag is cleared on every path.
    ClearRunning();
    return 0;
}

}  // namespace zr
