#pragma once
// Connects the main window to its dialogs and group commands: the source
// dialog of Open, the toolbox of Setting, the group commands of Save, KML,
// Delete, UnLock and Repair Video with their job messages, and the about box.
// It stands in for the window's file list and grid towards the group
// commands (the host of CGroupCommands).
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/CAppSettings.h"
#include "app/CColorDlg.h"
#include "app/CFormatDlg.h"
#include "app/CGroupCommands.h"
#include "player/ClipBuilder.h"

namespace zr::app {

class CZURIZODlg;

class CWindowDialogs : public QObject, public CGroupCommands::Host {
    Q_OBJECT
  public:
    explicit CWindowDialogs(CZURIZODlg& window, QObject* parent = nullptr);
    ~CWindowDialogs() override;

    CGroupCommands& Groups() { return *m_groups; }
    CAppSettings& Settings() { return m_settings; }

    // The window's commands that open dialogs or start jobs.
    void OnCommand(int command);
    void RunToolbox();
    // The toolbox, formatting `drive` at once: the user has already agreed
    // to format a card whose last format did not finish.
    void FormatAgain(const QString& drive);
    void RunBackupDialog(CGroupCommands& commands);
    // Runs the source dialog for the Open button; true when a source was chosen.
    bool RunSourceDialog();
    // After a format: close the source, reset the window, rescan the drives.
    void AfterCardRewritten();
    int MapService() const { return m_mapService; }
    // Button 1127: opens the colour window, or closes it without storing.
    void ToggleColourWindow();
    CColorDlg* ColourWindow() const { return m_colour; }
    const ColourValues& StoredColour() const { return m_colourValues; }
    void ShowAbout();

    // CGroupCommands::Host
    QWidget* Window() override;
    SourceKind SourceType() const override;
    const ClipList& Clips() const override;
    std::vector<int> CheckedRows() const override;
    void SetChecked(int row, bool checked) override;
    int CurrentRecord() const override;
    int FocusedRecord() const override;
    bool SelectionChanging() const override;
    void MakeCurrent(int recording) override;
    void SetWindowEnabled(bool enabled) override;
    void ShowProgress(bool shown) override;
    void SetProgress(int percent) override;
    void SetProgressBusy(bool busy) override;
    void SetButtonState(ButtonState state) override;
    void RestoreSourceState() override;
    void SetJobRunning(bool running) override;
    bool ChooseBackupFolder() override;
    std::vector<std::string> PlayList() const override;
    void ClearRecords() override;
    void BeginReload() override;
    bool EndReload() override;
    void Refill(int fileCount) override;
    void Reselect(int index) override;
    void ResetAfterFailedOpen() override;
    void MapCommand(const QString& command) override;

  private:
    void RefreshClips();
    void RunToolbox(CFormatDlg::Input input);

    CZURIZODlg& m_window;
    CAppSettings m_settings;
    std::unique_ptr<CGroupCommands> m_groups;
    ClipList m_clips;
    int m_mapService = 0;
    ColourValues m_colourValues;
    QPointer<CColorDlg> m_colour;
};

}  // namespace zr::app
