/*
 * Exports GPS tracks as one text document per job entry. For each entry it reads the GPS blocks of
 * recordings first to first+count-1 and turns them into track points. Each recording's text goes
 * between the document, recording and point pieces the hook methods append. One string buffer
 * collects text and each Write empties it. Document writes under a temporary name and commits only
 * if everything succeeded. A failed group is recorded as a skipped path and the export goes on; a
 * stop request ends the run.
 */
#include "jobs/TrackExportJob.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "jobs/CSourceBoxCtx.h"
#include "platform/PendingOutputFile.h"
#include "platform/Trace.h"

namespace zr {

// The output file: written under a temporary name beside its final path and
// renamed onto it once closed whole; closed on every path, and removed when it
// was left incomplete (an older file of the name is kept then).
class TrackExportJob::Document {
  public:
    // m_pending is declared before m_file, so it exists when fopen asks for its temp path. When
    // preparing fails, errno takes its error so the caller's strerror reports that cause.
    explicit Document(const std::string& path)
        : m_pending(path),
          m_file(m_pending.Ok() ? std::fopen(m_pending.TempPath().c_str(), "wb") : nullptr) {
        if (!m_pending.Ok()) errno = m_pending.Error();
    }
    ~Document() {
        if (m_file) std::fclose(m_file);
    }
    bool IsOpen() const { return m_file != nullptr; }
    // After one failed write m_ok stays false and later text is dropped; the buffer is cleared
    // either way for reuse.
    void Write(std::string& text) {
        if (m_ok && !text.empty() &&
            std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
            m_ok = false;
        text.clear();
    }
    // False when any write, the close or the rename failed; nothing is then
    // left under the final name.
    bool Close() {
        // Expects an open file: fclose is called without a check, and the null left behind keeps
        // the destructor from closing twice.
        if (std::fclose(m_file) != 0) m_ok = false;
        m_file = nullptr;
        // The rename runs only when every write and the close succeeded.
        if (m_ok) m_ok = m_pending.Commit();
        return m_ok;
    }

  private:
    PendingOutputFile m_pending;
    std::FILE* m_file;
    bool m_ok = true;
};

std::string TrackExportJob::XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Control characters other than tab, line feed and carriage
                // return are not allowed in XML 1.0 at all.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    out += '?';
                else
                    out += c;
        }
    }
    return out;
}

std::string TrackExportJob::FixedSix(double value) {
    char buffer[64];
    // Fixed notation, six decimals, no locale: -0.1234567 gives "-0.123457". A value too long for
    // 64 characters, such as 1e100, gives "0.000000".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000000");
}

std::vector<std::string> TrackExportJob::SkippedFiles() const {
    std::lock_guard<std::mutex> lock(m_skippedMutex);
    return m_skipped;
}

void TrackExportJob::Skip(const std::string& path, const char* why) {
    ZR_TRACE("%s - %s %s, group skipped", TraceName(), path.c_str(), why);
    std::lock_guard<std::mutex> lock(m_skippedMutex);
    m_skipped.push_back(path);
}

void TrackExportJob::Prepare() {
    if (m_lookup) m_lookup->Prepare();
}

bool TrackExportJob::Run(CSourceBoxCtx& runner) {
    {
        std::lock_guard<std::mutex> lock(m_skippedMutex);
        m_skipped.clear();
    }
    // Without a lookup the run returns false before any outcome is set or the job finished.
    if (!m_lookup) {
        ZR_TRACE("%s - player_inst==NULL", TraceName());
        return false;
    }
    // One document per entry.
    runner.BeginProgress(runner.Jobs().size());
    bool stopped = false;
    for (const JobEntry& entry : runner.Jobs()) {
        const GroupResult result = ExportGroup(runner, entry.PathUtf8(), entry.First, entry.Count);
        runner.AdvanceProgress();
        // Only a stop ends the loop; skipped groups are just listed and export continues.
        if (result == GroupResult::Stopped || !runner.IsRunning()) {
            ZR_TRACE("FATSaveByGroup - !m_running 5");
            stopped = true;
            break;
        }
    }
    m_lookup->Release();
    // Skipped groups still leave the outcome Succeeded; SkippedFiles reports them.
    runner.SetOutcome(stopped ? JobOutcome::Stopped : JobOutcome::Succeeded);
    runner.FinishJob();
    return true;
}

TrackExportJob::GroupResult TrackExportJob::ExportGroup(CSourceBoxCtx& runner,
                                                        const std::string& base, uint32_t first,
                                                        uint32_t count) {
    const std::string path = base + Extension();
    Document file(path);
    if (!file.IsOpen()) {
        Skip(path, std::strerror(errno));
        return GroupResult::Skipped;
    }
    std::string text;
    BeginDocument(text, base);
    file.Write(text);
    bool stopped = false;
    for (uint32_t i = 0; i < count; ++i) {
        // An unreadable block adds no text and no finished recording, and the document goes on.
        if (!m_lookup->ReadGpsBlock(static_cast<int>(first + i), m_block)) {
            ZR_TRACE("%s - codec==NULL , index = %d ", TraceName(), static_cast<int>(i));
            continue;
        }
        runner.AddProgress(m_block.size(), 0);
        BeginRecording(text);
        for (const TrackPoint& point : TrackPoint::FromBlock(m_block.data(), m_block.size()))
            AddPoint(text, point);
        EndRecording(text);
        runner.AddProgress(0, text.size());
        file.Write(text);
        runner.AddRecordingDone();
        // The check follows the write, so a stopped document holds only complete recordings.
        if (!runner.IsRunning()) {
            ZR_TRACE("%s - !m_running 4", TraceName());
            stopped = true;
            break;
        }
    }
    // The closing piece is written even when stopped, and that shorter document is committed and
    // listed.
    EndDocument(text);
    file.Write(text);
    if (!file.Close()) {
        Skip(path, "write failed");
        // A stop still returns Stopped after a failed close, so the run ends rather than
        // continuing.
        return stopped ? GroupResult::Stopped : GroupResult::Skipped;
    }
    runner.AddOutputFile(path);
    return stopped ? GroupResult::Stopped : GroupResult::Written;
}

}  // namespace zr
