#pragma once
// The selection dialog in front of the group jobs when no clip is checked in
// the file list: the recordings of the current clip (or, for repair, every
// damaged recording) with check boxes and a size estimate. Confirming builds
// the job list, one entry per run of consecutive checked recordings, and
// asks the group commands to start the job.
#include <QDialog>
#include <QString>
#include <vector>

#include "jobs/JobEntry.h"
#include "player/ClipBuilder.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zr::app {

class CGroupCommands;

class CBackUpDlg : public QDialog {
    Q_OBJECT
  public:
    enum class Mode { Backup, Repair, Delete, Unlock, Kml };

    // The mode that the group commands' flags select.
    static Mode ModeOf(const CGroupCommands& commands);

    // `currentClip`: 0-based clip of the current recording, -1 for none;
    // `folder`: the backup folder (ends in "/").
    CBackUpDlg(CGroupCommands& commands, const ClipList& clips, int currentClip,
               const QString& folder, QWidget* parent = nullptr);

    // Fills the list; false when there is nothing to choose from (the
    // message was shown and the dialog must not be run).
    bool Fill();
    Mode DialogMode() const { return m_mode; }

    // The size label's text for the checked rows.
    QString EstimateText() const;
    // Confirm: builds the entries and starts the job; false when the job
    // did not start (message 305, the dialog stays open).
    bool Confirm();
    // The job entries of the checked rows: one per run of consecutive
    // recordings (one per recording in repair mode); `total` gets their size.
    std::vector<JobEntry> BuildEntries(double* total) const;

    int RowCount() const;
    void SetRowChecked(int row, bool checked);
    bool RowChecked(int row) const;
    QString RowId(int row) const;
    QTreeWidget* List() const { return m_list; }
    QCheckBox* SaveAll() const { return m_saveAll; }
    QLabel* SizeLabel() const { return m_size; }
    QPushButton* ConfirmButton() const { return m_confirm; }
    QWidget* ChannelGroup() const { return m_channels; }
    // The channel choice as the backup job takes it: 1 the left picture
    // (Channel 1), 2 the right one (Channel 2), 3 both.
    int ChannelChoice() const;
    QRadioButton* ChannelButton(int index) const { return m_channel[index]; }

  protected:
    void reject() override;

  private:
    void AddRow(int index, const QString& id, const QString& start, const QString& end,
                bool checked);
    void OnItemChanged(QTreeWidgetItem* item);
    void OnSaveAll(bool checked);
    void UpdateEstimate();

    CGroupCommands& m_commands;
    const ClipList& m_clips;
    int m_currentClip;
    QString m_folder;
    Mode m_mode;
    bool m_filling = false;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_saveAll = nullptr;
    QLabel* m_size = nullptr;
    QPushButton* m_confirm = nullptr;
    QWidget* m_channels = nullptr;
    QRadioButton* m_channel[3] = {};
};

}  // namespace zr::app
