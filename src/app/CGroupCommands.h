#pragma once
// The window's group commands: Save (backup or, in repair mode, repair),
// KML, Delete and UnLock of the checked clips of the file list, the backup
// dialog when none is checked, and the window's state during and after the
// job (progress, reload and reselection). The window owns one, routes the
// buttons here and lets it follow the group jobs' messages.
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/CQtNotifier.h"
#include "app/CommandState.h"
#include "engine/UiMessages.h"
#include "jobs/JobEntry.h"
#include "player/ClipBuilder.h"
#include "player/Notifier.h"

class QWidget;

namespace zr::app {

class CAppSettings;

class CGroupCommands : public QObject {
    Q_OBJECT
  public:
    // What the commands need of the window: its file list, grid, progress
    // bar and buttons. The window (and the tests) implement it.
    class Host {
      public:
        virtual ~Host() = default;
        virtual QWidget* Window() = 0;
        virtual SourceKind SourceType() const = 0;
        virtual const ClipList& Clips() const = 0;
        virtual std::vector<int> CheckedRows() const = 0;
        virtual void SetChecked(int row, bool checked) = 0;
        // The 0-based current recording, -1 for none.
        virtual int CurrentRecord() const = 0;
        // The grid's focused recording (1-based), 0 for none.
        virtual int FocusedRecord() const = 0;
        virtual bool SelectionChanging() const = 0;
        // CheckGridFileIndx with a 1-based recording.
        virtual void MakeCurrent(int recording) = 0;
        virtual void SetWindowEnabled(bool enabled) = 0;
        virtual void ShowProgress(bool shown) = 0;
        virtual void SetProgress(int percent) = 0;
        // A bar that runs without a percent (true) or shows one (false).
        virtual void SetProgressBusy(bool busy) = 0;
        virtual void SetButtonState(ButtonState state) = 0;
        // After a job: the buttons of the open source.
        virtual void RestoreSourceState() = 0;
        virtual void SetJobRunning(bool running) = 0;
        // The toolbox's folder chooser; true when a folder was chosen.
        virtual bool ChooseBackupFolder() = 0;
        // The play list of a list source (for the reload).
        virtual std::vector<std::string> PlayList() const = 0;
        // Forget the file records and empty list and grid.
        virtual void ClearRecords() = 0;
        // The source is read again on the job runner (true) or that ended
        // (false); the end is false when the source went away meanwhile.
        virtual void BeginReload() = 0;
        virtual bool EndReload() = 0;
        // Fill the records, list and grid from the facade's catalogue again.
        virtual void Refill(int fileCount) = 0;
        // Scroll the grid to recording `index` (0-based), make it current,
        // PlayIndex it and select its list row.
        virtual void Reselect(int index) = 0;
        virtual void ResetAfterFailedOpen() = 0;
        virtual void MapCommand(const QString& command) = 0;
    };

    enum class Kind { Backup = 4, Delete = 6, Unlock = 7, Repair = 8, Kml = 9, Gpx = 11 };

    CGroupCommands(Host& host, CAppSettings& settings, QObject* parent = nullptr);

    // Buttons.
    void OnSave();
    void OnKml();
    // The GPS tracks as GPX documents: like KML, with the same folder and
    // the same backup dialog when no clip is checked.
    void OnGpx();
    void OnDelete();
    void OnUnlock();
    // The toolbox's repair action: Save in repair mode.
    void RunRepair();

    // Takes the group jobs' messages of `route`: progress, end, failure and
    // the job's own message box.
    void Follow(CQtNotifier& route);
    void OnJobProgress(int percent);
    void OnJobFinished();
    // A negative code of the engine: a locked card or a display too small
    // ends the job with its message; other codes change nothing.
    void OnJobFailed(int code);
    // The message box the running job asks for, shown with its end.
    void OnJobNotice(int textId, msg::NoticeIcon icon);
    // The source read again after a delete, unlock or repair job: its
    // entries, -1 when the card's table could not be read.
    void OnSourceReloaded(int entries);

    // Called by the backup dialog after it filled JobBuffer() with n entries;
    // true when the job started. `channel` is the backup's channel choice
    // (1 left, 2 right, 3 both).
    bool StartDialogJob(uint32_t count, int channel = kBothChannels);
    static constexpr int kBothChannels = 3;

    // The backup dialog, run modally when no row is checked. It may call
    // StartDialogJob. Installed by the window (tests install their own).
    using BackupDialogRunner = std::function<void(CGroupCommands&)>;
    void SetBackupDialogRunner(BackupDialogRunner runner) { m_runDialog = std::move(runner); }

    // Get_FolderPath with its messages: the stored backup folder, asking for
    // one when none is usable. False (after a message) when there is none.
    bool GetFolderPath(QString* folder);

    // The job's entries (replaced at every request, freed when the job ends).
    std::vector<JobEntry>& JobBuffer() { return m_jobs; }
    // Delay between the request and the job's start (500 ms; tests shorten it).
    void SetStartDelay(int ms) { m_startDelayMs = ms; }

    bool RepairMode() const { return m_repairMode; }
    void SetRepairMode(bool on) { m_repairMode = on; }
    bool DeleteFlag() const { return m_deleteFlag; }
    bool UnlockFlag() const { return m_unlockFlag; }
    bool KmlFlag() const { return m_kmlFlag; }
    bool RepairFlag() const { return m_repairFlag; }
    void ClearDialogFlags();
    const QString& Folder() const { return m_folder; }
    bool JobRunning() const { return m_jobRunning; }
    // Whether the source is being read again after a job.
    bool Reloading() const { return m_reloading; }
    // The running job's percent, as it reported it.
    int JobProgress() const { return m_jobProgress; }
    // The recording to reselect after a delete (0-based).
    int ReselectAfterDelete() const { return m_reselect; }

  signals:
    // The job of `kind` was started (true) or refused (false).
    void jobStarted(int kind, bool started);

  private:
    void SaveOrKml(bool kml);
    void SaveOrTrack(Kind kind);
    void DeleteOrUnlock(bool remove);
    std::vector<int> KeepUsableCheckedRows();
    void RequestGroupJob(Kind kind, const std::vector<int>& rows);
    bool StartJob(Kind kind, bool fromDialog);
    void JobUiReset();
    // The progress bar shown at a job's request, running until its first percent.
    void ShowJobBegun();
    // One box with how the job ended, its own message, the files it wrote
    // and what went wrong, as the command line prints them; `failure` is
    // the text of a failed job's end, 0 for none.
    void ShowJobReport(int failure);
    void UncheckAll();
    // The job is over: the window is given back.
    void EndJob();
    // The source could not be read again: the window starts over.
    void OnReloadFailed();
    QMessageBox::StandardButton Ask(int textId);

    Host& m_host;
    CAppSettings& m_settings;
    BackupDialogRunner m_runDialog;
    std::vector<JobEntry> m_jobs;
    QString m_folder;
    int m_startDelayMs = 500;
    int m_backupChannel = kBothChannels;  // the backup dialog's channel choice
    bool m_repairMode = false;
    bool m_deleteFlag = false;
    bool m_unlockFlag = false;
    bool m_kmlFlag = false;
    bool m_gpxFlag = false;  // with m_kmlFlag: the track job writes GPX
    bool m_repairFlag = false;
    bool m_jobRunning = false;
    bool m_reloading = false;
    bool m_reselectAfterReload = false;  // a delete's reselection, else the first
    int m_jobProgress = 0;
    int m_reselect = 0;
    // The message box the running job asked for (text, icon), shown with
    // its end.
    int m_noticeText = 0;
    msg::NoticeIcon m_noticeIcon = msg::NoticeIcon::Information;
};

}  // namespace zr::app
