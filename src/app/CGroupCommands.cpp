/*
 * Runs the group jobs behind the file list's Save, KML, GPX, Delete, UnLock and repair commands. A
 * button ends in SaveOrTrack or DeleteOrUnlock. With checked rows, those build the JobEntry buffer
 * and start the job after a delay on a single-shot timer. With none checked, they set a mode flag
 * and run the backup dialog, and the dialog calls StartDialogJob, which picks the job kind from
 * those flags. The CQtNotifier messages then drive progress, the end report and failures. The end
 * of a delete, unlock or repair job reads the source again, then refills the list and reselects a
 * recording before the window is given back.
 */
#include "app/CGroupCommands.h"

#include <QTimer>
#include <algorithm>

#include "app/CAppSettings.h"
#include "app/CFileChooser.h"
#include "app/CMessageBox.h"
#include "app/LoadText.h"
#include "app/TextIds.h"
#include "app/Utf8.h"
#include "engine/RecordingTime.h"
#include "engine/UiMessages.h"
#include "player/ClipJobEntry.h"
#include "player/ZR.h"

namespace zr::app {

CGroupCommands::CGroupCommands(Host& host, CAppSettings& settings, QObject* parent)
    : QObject(parent), m_host(host), m_settings(settings) {}

// An OK/Cancel question box; callers go on only when the answer is Ok.
QMessageBox::StandardButton CGroupCommands::Ask(int textId) {
    return CMessageBox::Show(m_host.Window(),
                             {QMessageBox::Question, LoadText(147), LoadText(textId),
                              QMessageBox::Ok | QMessageBox::Cancel});
}

void CGroupCommands::ClearDialogFlags() {
    m_deleteFlag = m_unlockFlag = m_kmlFlag = m_gpxFlag = false;
}

// ------------------------------------------------------------ Save and KML

void CGroupCommands::OnSave() {
    SaveOrKml(false);
}

void CGroupCommands::OnKml() {
    SaveOrKml(true);
}

void CGroupCommands::RunRepair() {
    // Repair mode holds only for this call. The modal backup dialog runs inside it, so
    // StartDialogJob still sees repair mode.
    m_repairMode = true;
    SaveOrKml(false);
    m_repairMode = false;
}

bool CGroupCommands::GetFolderPath(QString* folder) {
    // The callback shows an information box and a folder chooser; an empty choice, as from a
    // cancel, stores nothing.
    const auto result = m_settings.GetFolderPath(folder, [this] {
        CMessageBox::Show(m_host.Window(), {QMessageBox::Information, LoadText(147), LoadText(326),
                                            QMessageBox::Ok});
        const QString chosen = CFileChooser::Choose(
            m_host.Window(),
            {FileChooserRequest::ExistingFolder, LoadText(335), QString(), QString()});
        if (!chosen.isEmpty()) m_settings.StoreChosenFolder(chosen);
    });
    int text = 0;
    switch (result) {
        case CAppSettings::FolderPathResult::Usable:
            return true;
        case CAppSettings::FolderPathResult::NotSelected:
            text = 327;
            break;
        case CAppSettings::FolderPathResult::NoSettingsFile:
            text = 328;
            break;
        case CAppSettings::FolderPathResult::WriteFailed:
            text = 310;
            break;
    }
    // The write failure is the one result whose message comes from the settings object rather than
    // from LoadText.
    const QString message = text == 310 ? m_settings.WriteFailureText() : LoadText(text);
    CMessageBox::Warn(m_host.Window(), message);
    return false;
}

void CGroupCommands::OnGpx() {
    SaveOrTrack(Kind::Gpx);
}

void CGroupCommands::SaveOrKml(bool kml) {
    SaveOrTrack(kml ? Kind::Kml : Kind::Backup);
}

void CGroupCommands::SaveOrTrack(Kind request) {
    const bool track = request == Kind::Kml || request == Kind::Gpx;
    // The play state is remembered so that a missing folder path resumes playback; once a job is
    // under way playback stays paused.
    const bool wasPlaying = facade::IsPlaying();
    // The window stays disabled while the folder choosers are open and is enabled again on each
    // path that goes on.
    m_host.SetWindowEnabled(false);
    if (!m_repairMode) {
        if (wasPlaying) facade::Pause();
        if (!m_host.ChooseBackupFolder()) {
            m_host.SetWindowEnabled(true);
            return;
        }
        m_folder = m_settings.ReadFolderPath();
        if (m_folder.isEmpty() && !GetFolderPath(&m_folder)) {
            if (wasPlaying) facade::Play();
            m_host.SetWindowEnabled(true);
            return;
        }
    } else {
        m_folder = m_settings.ReadFolderPath();
    }
    m_host.SetWindowEnabled(true);
    m_host.MapCommand(QStringLiteral("pause"));
    // Checked rows that do not suit the job are unchecked here as a side effect.
    const std::vector<int> rows = KeepUsableCheckedRows();
    if (!rows.empty()) {
        if (m_repairMode) {
            m_repairFlag = true;
            RequestGroupJob(Kind::Repair, rows);
        } else {
            RequestGroupJob(request, rows);
        }
        return;
    }
    // No usable row is left, so the flags tell the dialog what to run. The GPX flag is rewritten
    // on each call, so a GPX choice does not carry over into a KML run.
    if (track) m_kmlFlag = true;
    m_gpxFlag = request == Kind::Gpx;
    if (m_runDialog) m_runDialog(*this);
}

std::vector<int> CGroupCommands::KeepUsableCheckedRows() {
    const ClipList& clips = m_host.Clips();
    std::vector<int> kept;
    for (int row : m_host.CheckedRows()) {
        // Rows outside the clip list are unchecked along with the rows that do not suit the job.
        const bool inRange = row >= 0 && row < static_cast<int>(clips.rows.size());
        // Repair takes the damaged clips, the other jobs the rest.
        const bool keep =
            inRange && ClipSuitsJob(clips.rows[static_cast<size_t>(row)], m_repairMode);
        if (keep)
            kept.push_back(row);
        else
            m_host.SetChecked(row, false);
    }
    return kept;
}

// -------------------------------------------------------------- job start

void CGroupCommands::RequestGroupJob(Kind kind, const std::vector<int>& rows) {
    const ClipList& clips = m_host.Clips();
    m_jobs.clear();
    for (int r : rows) {
        // Out-of-range rows are skipped, so the buffer can be shorter than `rows`, and even empty.
        if (r < 0 || r >= static_cast<int>(clips.rows.size())) continue;
        const ClipRow& row = clips.rows[static_cast<size_t>(r)];
        JobEntry e;
        // Each entry targets the backup folder, as UTF-8, joined with the clip's file name.
        ClipJobEntry(clips, row, Utf8(m_folder) + ClipFileName(clips, row, "G"), e);
        m_jobs.push_back(e);
    }
    m_jobProgress = 0;
    m_jobRunning = true;
    m_host.SetJobRunning(true);
    // Delete, Unlock and Repair leave the buttons in their current state.
    if (kind == Kind::Backup || kind == Kind::Kml || kind == Kind::Gpx)
        m_host.SetButtonState(ButtonState::Job);
    ShowJobBegun();
    // Any earlier job is stopped before the new one is scheduled.
    facade::StopJob();
    m_backupChannel = kBothChannels;  // checked rows: whole recordings
    // The start runs m_startDelayMs later (500 by default) from the event loop. The kind is
    // captured here, so later flag changes do not alter it. UncheckAll therefore runs before
    // StartJob.
    QTimer::singleShot(m_startDelayMs, this, [this, kind] { StartJob(kind, false); });
    UncheckAll();
}

void CGroupCommands::ShowJobBegun() {
    // No percent until the job reports one: a card job first opens the card
    // and reads its table on the runner, which a slow card makes take a while.
    m_host.SetProgress(0);
    m_host.SetProgressBusy(true);
    m_host.ShowProgress(true);
}

bool CGroupCommands::StartJob(Kind kind, bool fromDialog) {
    // An empty buffer starts nothing and falls into the not-started path below.
    const auto n = static_cast<uint32_t>(m_jobs.size());
    bool started = false;
    if (n > 0) {
        switch (kind) {
            case Kind::Backup:
                started = facade::BackupByGroup(m_jobs.data(), n, m_backupChannel);
                break;
            case Kind::Kml:
                started = facade::KmlByGroup(m_jobs.data(), n, 0);
                break;
            case Kind::Gpx:
                started = facade::GpxByGroup(m_jobs.data(), n, 0);
                break;
            case Kind::Delete:
                started = facade::DeleteByGroup(m_jobs.data(), n, 0);
                break;
            case Kind::Unlock:
                started = facade::UnlockByGroup(m_jobs.data(), n, 0);
                break;
            case Kind::Repair:
                started = facade::RepairByGroup(m_jobs.data(), n, 0);
                break;
        }
    }
    // Emitted for every attempt, whether or not the job started.
    emit jobStarted(static_cast<int>(kind), started);
    // The reset runs only while this object counts a job as running.
    if (!started && m_jobRunning) {
        // A job that never started sends no end message: give the window back.
        JobUiReset();
        m_repairFlag = false;
        // The backup dialog stays open with its mode for another try.
        if (!fromDialog) ClearDialogFlags();
        m_jobRunning = false;
        m_host.SetJobRunning(false);
    }
    return started;
}

bool CGroupCommands::StartDialogJob(uint32_t count, int channel) {
    m_backupChannel = channel;
    m_jobRunning = true;
    m_host.SetJobRunning(true);
    // The count is capped at the buffer's size, so the job never reads past the entries the dialog
    // filled.
    m_jobs.resize(std::min<size_t>(count, m_jobs.size()));
    ShowJobBegun();
    m_jobProgress = 0;
    facade::StopJob();
    m_host.SetButtonState(ButtonState::Job);
    Kind kind = Kind::Backup;
    // Repair mode comes first, then delete, unlock and the track flag; with none set the job is a
    // backup. The GPX flag only counts together with the KML flag.
    if (m_repairMode) {
        m_repairFlag = true;
        kind = Kind::Repair;
    } else if (m_deleteFlag) {
        kind = Kind::Delete;
    } else if (m_unlockFlag) {
        kind = Kind::Unlock;
    } else if (m_kmlFlag) {
        kind = m_gpxFlag ? Kind::Gpx : Kind::Kml;
    }
    return StartJob(kind, true);
}

void CGroupCommands::UncheckAll() {
    for (int row : m_host.CheckedRows()) m_host.SetChecked(row, false);
}

// ---------------------------------------------------------- Delete, UnLock

void CGroupCommands::OnDelete() {
    DeleteOrUnlock(true);
}

void CGroupCommands::OnUnlock() {
    DeleteOrUnlock(false);
}

void CGroupCommands::DeleteOrUnlock(bool remove) {
    if (facade::IsPlaying()) facade::Pause();
    m_host.MapCommand(QStringLiteral("pause"));
    const ClipList& clips = m_host.Clips();
    const int count = static_cast<int>(clips.records.size());
    // Without records, or while the selection is changing, nothing is done beyond the pause.
    if (count == 0 || m_host.SelectionChanging()) return;
    const int focused = m_host.FocusedRecord();
    // FocusedRecord is 1-based, so 0 (none) returns here.
    if (focused < 1 || focused > count) return;
    m_host.MakeCurrent(focused);
    // CurrentRecord may be -1; the clamp turns it into 0 so the index into records stays valid.
    const int current = std::clamp(m_host.CurrentRecord(), 0, count - 1);
    const int currentRow = clips.records[static_cast<size_t>(current)].clip;

    const std::vector<int> rows = m_host.CheckedRows();
    if (remove) {
        // The reselection index is the current index less the recordings of checked rows at or
        // before the current row. Example: current 10, with rows 2 and 5 of 3 and 4 recordings
        // checked and current row 7, gives 3.
        int before = 0;
        for (int r : rows)
            if (r <= currentRow && r < static_cast<int>(clips.rows.size()))
                before += clips.rows[static_cast<size_t>(r)].recordCount;
        m_reselect = current - before;
    }
    if (!rows.empty()) {
        (remove ? m_deleteFlag : m_unlockFlag) = true;
        if (Ask(remove ? 351 : 352) == QMessageBox::Ok) {
            m_folder = m_settings.ReadFolderPath();
            RequestGroupJob(remove ? Kind::Delete : Kind::Unlock, rows);
        } else {
            (remove ? m_deleteFlag : m_unlockFlag) = false;
            UncheckAll();
        }
        return;
    }
    // Without checked rows only the current clip is deleted. Each locked recording in it asks once
    // more, and any Cancel returns with no flag set.
    if (remove) {
        if (currentRow >= 0 && currentRow < static_cast<int>(clips.rows.size())) {
            const ClipRow& row = clips.rows[static_cast<size_t>(currentRow)];
            for (int i = 0; i < row.recordCount; ++i) {
                if (!clips.records[static_cast<size_t>(row.firstRecord + i)].Locked()) continue;
                if (Ask(354) != QMessageBox::Ok) return;
            }
        }
        m_deleteFlag = true;
    } else {
        m_unlockFlag = true;
    }
    m_folder = m_settings.ReadFolderPath();
    if (m_runDialog) m_runDialog(*this);
}

// ------------------------------------------------------------ job messages

void CGroupCommands::Follow(CQtNotifier& route) {
    // Each call adds a new set of connections, so a second Follow on the same route would run
    // every handler twice.
    connect(&route, &CQtNotifier::jobProgress, this, &CGroupCommands::OnJobProgress);
    connect(&route, &CQtNotifier::jobEnded, this, &CGroupCommands::OnJobFinished);
    connect(&route, &CQtNotifier::jobFailed, this, &CGroupCommands::OnJobFailed);
    connect(&route, &CQtNotifier::jobNotice, this, &CGroupCommands::OnJobNotice);
    connect(&route, &CQtNotifier::sourceReloaded, this, &CGroupCommands::OnSourceReloaded);
}

void CGroupCommands::OnJobProgress(int percent) {
    // The first percent turns the busy bar into a percent bar; values are clamped, so 120 shows as
    // 100.
    m_host.MapCommand(QStringLiteral("ready"));
    m_jobProgress = std::clamp(percent, 0, 100);
    m_host.SetProgressBusy(false);
    m_host.SetProgress(m_jobProgress);
}

void CGroupCommands::OnJobNotice(int textId, msg::NoticeIcon icon) {
    // Only stored here; ShowJobReport shows it with the job's end and clears it.
    m_noticeText = textId;
    m_noticeIcon = icon;
}

void CGroupCommands::JobUiReset() {
    facade::StopJob();
    m_host.SetProgressBusy(false);
    m_host.SetProgress(0);
    m_host.RestoreSourceState();
    m_host.ShowProgress(false);
    m_jobs.clear();
    // shrink_to_fit also gives back the buffer's memory, not just its entries.
    m_jobs.shrink_to_fit();
}

void CGroupCommands::OnJobFinished() {
    // JobUiReset stops the job first, which leaves the runner free for the reload below.
    JobUiReset();
    ShowJobReport(0);
    m_kmlFlag = m_gpxFlag = false;
    // Only delete, unlock and repair change the card's list, so only they read the source again;
    // backup and track jobs go straight to EndJob.
    if (m_deleteFlag || m_unlockFlag || m_repairFlag) {
        // A delete reselects at m_reselect; unlock and repair go back to the first recording.
        m_reselectAfterReload = m_deleteFlag;
        m_host.ClearRecords();
        m_deleteFlag = m_unlockFlag = m_repairFlag = m_kmlFlag = false;
        // The card's table is read on the job runner; the job counts as
        // running until OnSourceReloaded. The runner is free: the job has
        // just ended and JobUiReset let go of it.
        if (m_host.SourceType() != SourceKind::None &&
            facade::StartSourceReload(m_host.PlayList())) {
            m_reloading = true;
            m_host.BeginReload();
            return;
        }
        OnReloadFailed();
        return;
    }
    EndJob();
}

void CGroupCommands::OnSourceReloaded(int entries) {
    // A reload that this object did not start is ignored.
    if (!m_reloading) return;
    m_reloading = false;
    if (!m_host.EndReload()) {
        // The card went away meanwhile: the window was reset.
        m_jobRunning = false;
        m_host.SetJobRunning(false);
        return;
    }
    if (entries < 1) {
        OnReloadFailed();
        return;
    }
    m_host.Refill(entries);
    // The clamp keeps the index inside the new list: a reselection of 12 with 8 entries gives 7.
    m_host.Reselect(m_reselectAfterReload ? std::clamp(m_reselect, 0, entries - 1) : 0);
    EndJob();
}

void CGroupCommands::OnReloadFailed() {
    m_jobRunning = false;
    m_host.SetJobRunning(false);
    m_host.ResetAfterFailedOpen();
}

void CGroupCommands::EndJob() {
    m_jobRunning = false;
    m_host.SetJobRunning(false);
    m_host.MapCommand(QStringLiteral("refresh"));
}

void CGroupCommands::OnJobFailed(int code) {
    int text = 0;
    // Only these two codes end the job; any other code returns and changes nothing.
    if (code == -10) text = text::kDisplayTooSmall;
    if (code == -9) text = text::kCardLocked;
    if (text == 0) return;
    JobUiReset();
    ShowJobReport(text);
    // Nothing to read again: a failed job (a card that could not be opened
    // or read, a refused write) leaves the list as it was.
    m_deleteFlag = m_unlockFlag = m_repairFlag = m_kmlFlag = m_gpxFlag = false;
    EndJob();
}

void CGroupCommands::ShowJobReport(int failure) {
    const facade::JobReport report = facade::LastJobReport();
    const int notice = m_noticeText;
    const msg::NoticeIcon noticeIcon = m_noticeIcon;
    m_noticeText = 0;
    // A job counts as clean only with no failure, no notice, no problems, no notes and no stop.
    const bool clean = failure == 0 && notice == 0 && report.problems.empty() &&
                       report.notes.empty() && report.outcome != JobOutcome::Stopped;
    // A job that only changed the card and went well has nothing to say.
    if (clean && report.files.empty()) return;
    QStringList lines;
    // Exactly one opening line is chosen, in this order. With a notice and nothing else wrong, the
    // notice takes the place of the finished line.
    if (failure != 0)
        lines << LoadText(failure);
    else if (report.outcome == JobOutcome::Stopped)
        lines << LoadText(text::kJobStopped);
    else if (report.outcome == JobOutcome::Failed)
        lines << LoadText(text::kJobFailed);
    else if (!report.problems.empty())
        lines << LoadText(text::kJobNotEverything);
    else if (notice == 0)
        lines << LoadText(text::kJobFinished);
    if (notice != 0) lines << LoadText(notice);
    // Each non-empty list adds a blank line, its heading and one line per item.
    auto section = [&lines](int heading, const std::vector<std::string>& items) {
        if (items.empty()) return;
        lines << QString() << LoadText(heading);
        for (const std::string& item : items) lines << QString::fromStdString(item);
    };
    section(text::kJobFilesWritten, report.files);
    section(text::kJobNotes, report.notes);
    section(text::kJobProblems, report.problems);
    // The warning icon and caption appear when the job was not clean or when the notice asked for
    // an icon other than information.
    const bool warn = !clean || noticeIcon != msg::NoticeIcon::Information;
    CMessageBox::Show(m_host.Window(), {warn ? QMessageBox::Warning : QMessageBox::Information,
                                        LoadText(warn ? text::kWarningCaption : text::kJobFinished),
                                        lines.join(QLatin1Char('\n')), QMessageBox::Ok});
}

}  // namespace zr::app
