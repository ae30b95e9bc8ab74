/*
 * Lets the user pick recordings for a group job. The mode is taken from the group commands' flags
 * at construction and chooses the texts and which recordings Fill lists. Fill must run before the
 * dialog is shown: each row gets a check box plus the record's index and size as item data, and
 * check changes refresh the size label through EstimateText. Confirm turns the checked rows into
 * JobEntry runs, writes them into the commands' job buffer and starts the job with the channel
 * choice. m_clips and m_commands are held by reference, so both must outlive the dialog.
 */
#include "app/CBackUpDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/CGroupCommands.h"
#include "app/CMessageBox.h"
#include "app/LoadText.h"
#include "engine/RecordingTime.h"

namespace zr::app {
namespace {

// Item data roles on column 0: kIndexRole holds the row's index into m_clips.records, and
// kSizeRole holds its size in MB as a double.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kSizeRole = Qt::UserRole + 1;

// Text ids for the window title and the select-all box, plus the size label's initial text.
struct ModeTexts {
    int title;
    int all;
    const char* size;
};

// Backup breaks out of the switch, and the final return supplies its texts. KML gets an empty size
// text because its label is hidden.
ModeTexts TextsOf(CBackUpDlg::Mode mode) {
    switch (mode) {
        case CBackUpDlg::Mode::Repair:
            return {172, 173, "?   MB"};
        case CBackUpDlg::Mode::Delete:
            return {349, 350, "0   MB"};
        case CBackUpDlg::Mode::Unlock:
            return {32791, 32797, "0   MB"};
        case CBackUpDlg::Mode::Kml:
            return {141, 140, ""};
        case CBackUpDlg::Mode::Backup:
            break;
    }
    return {421, 423, "0   MB"};
}

// Start and end times are shown in local time as year/month/day hour:minute:second.
QString TimeText(int64_t seconds) {
    return QString::fromStdString(FormatLocalTime(seconds, "%Y/%m/%d %H:%M:%S"));
}

}  // namespace

// The flags are tested in this order, so repair wins over delete, delete over unlock, and unlock
// over KML; with no flag set, the dialog backs up.
CBackUpDlg::Mode CBackUpDlg::ModeOf(const CGroupCommands& c) {
    if (c.RepairMode()) return Mode::Repair;
    if (c.DeleteFlag()) return Mode::Delete;
    if (c.UnlockFlag()) return Mode::Unlock;
    if (c.KmlFlag()) return Mode::Kml;
    return Mode::Backup;
}

CBackUpDlg::CBackUpDlg(CGroupCommands& commands, const ClipList& clips, int currentClip,
                       const QString& folder, QWidget* parent)
    : QDialog(parent),
      m_commands(commands),
      m_clips(clips),
      m_currentClip(currentClip),
      m_folder(folder),
      m_mode(ModeOf(commands)) {
    setObjectName(QStringLiteral("backupDialog"));
    const ModeTexts texts = TextsOf(m_mode);
    setWindowTitle(LoadText(texts.title));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Three columns: id, start time and end time.
    m_list->setHeaderLabels({LoadText(453), LoadText(103), LoadText(104)});
    m_list->header()->resizeSection(0, 80);
    m_list->header()->resizeSection(1, 120);
    m_list->header()->resizeSection(2, 130);
    layout->addWidget(m_list);

    m_channels = new QGroupBox(LoadText(424), this);
    auto* channelRow = new QHBoxLayout(m_channels);
    // Buttons 0, 1 and 2 take texts 425 to 427 and map to channel choices 1, 2 and 3 in
    // ChannelChoice.
    for (int i = 0; i < 3; ++i) {
        m_channel[i] = new QRadioButton(LoadText(425 + i), m_channels);
        channelRow->addWidget(m_channel[i]);
    }
    // Both pictures unless the user asks for one: nothing is left out unasked.
    m_channel[2]->setChecked(true);
    layout->addWidget(m_channels);

    auto* bottom = new QHBoxLayout;
    m_saveAll = new QCheckBox(LoadText(texts.all), this);
    m_size = new QLabel(QString::fromLatin1(texts.size), this);
    m_size->setVisible(m_mode != Mode::Kml);
    // Backup mode's button has its own text; the other modes reuse the title text.
    m_confirm = new QPushButton(LoadText(m_mode == Mode::Backup ? 422 : texts.title), this);
    bottom->addWidget(m_saveAll);
    bottom->addWidget(m_size);
    bottom->addStretch();
    bottom->addWidget(m_confirm);
    layout->addLayout(bottom);

    // itemChanged also fires for rows added while filling; OnItemChanged ignores those through
    // m_filling.
    connect(m_list, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { OnItemChanged(item); });
    connect(m_saveAll, &QCheckBox::clicked, this, &CBackUpDlg::OnSaveAll);
    connect(m_confirm, &QPushButton::clicked, this, [this] { Confirm(); });
}

bool CBackUpDlg::Fill() {
    // Repair lists damaged recordings from every clip, so only repair can run without a current
    // clip; the other modes warn with text 303 and return false.
    if (m_currentClip < 0 && m_mode != Mode::Repair) {
        CMessageBox::Warn(parentWidget(), LoadText(303));
        return false;
    }
    m_filling = true;
    for (size_t i = 0; i < m_clips.records.size(); ++i) {
        const FileRecord& r = m_clips.records[i];
        const int index = static_cast<int>(i);
        // Ids read "G<clip>-<position>" with the clip counted from 1; for example, clip 0 at
        // position 3 gives "G1-3".
        const QString id = QStringLiteral("G%1-%2").arg(r.clip + 1).arg(r.positionInClip);
        switch (m_mode) {
            // Repair rows show the clip number and an unknown end time, and start unchecked.
            case Mode::Repair:
                if (r.damaged)
                    AddRow(index, QString::number(r.clip + 1), TimeText(r.startTime),
                           QStringLiteral("??: ??: ??"), false);
                break;
            // Unlock lists only the locked recordings of the current clip, all checked.
            case Mode::Unlock:
                if (r.clip == m_currentClip && r.Locked())
                    AddRow(index, id, TimeText(r.startTime), TimeText(r.endTime), true);
                break;
            // Backup, Delete and KML list every recording of the current clip, with locked ones
            // checked.
            default:
                if (r.clip == m_currentClip)
                    AddRow(index, id, TimeText(r.startTime), TimeText(r.endTime), r.Locked());
                break;
        }
    }
    m_filling = false;
    // Rows checked from the start (locked recordings) count at once.
    for (int i = 0; i < RowCount(); ++i)
        if (RowChecked(i)) {
            // A single update covers all checked rows, so the loop stops at the first one.
            UpdateEstimate();
            break;
        }
    return true;
}

// Anything but the first two buttons, including no button checked, gives 3.
int CBackUpDlg::ChannelChoice() const {
    if (m_channel[0]->isChecked()) return 1;
    if (m_channel[1]->isChecked()) return 2;
    return 3;
}

void CBackUpDlg::AddRow(int index, const QString& id, const QString& start, const QString& end,
                        bool checked) {
    auto* item = new QTreeWidgetItem(m_list, {id, start, end});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, kIndexRole, index);
    // The size is stored on the row, so the estimate needs no lookup into m_clips.
    item->setData(0, kSizeRole,
                  static_cast<double>(m_clips.records[static_cast<size_t>(index)].sizeMB));
}

int CBackUpDlg::RowCount() const {
    return m_list->topLevelItemCount();
}

void CBackUpDlg::SetRowChecked(int row, bool checked) {
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool CBackUpDlg::RowChecked(int row) const {
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

QString CBackUpDlg::RowId(int row) const {
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(0) : QString();
}

// For example, checked rows of 12.7 and 30.4 MB sum to 43.1 and show "43  MB". Checked rows
// summing to 0 show "1  MB". No checked row, or repair mode, where sizes are unknown, shows "?
// MB".
QString CBackUpDlg::EstimateText() const {
    double sum = 0;
    bool any = false;
    for (int i = 0; i < RowCount(); ++i) {
        if (!RowChecked(i)) continue;
        any = true;
        sum += m_list->topLevelItem(i)->data(0, kSizeRole).toDouble();
    }
    if (m_mode == Mode::Repair) sum = -1;
    if (!any || sum < 0) return QStringLiteral("?   MB");
    if (sum == 0) return QStringLiteral("1  MB");
    return QStringLiteral("%1  MB").arg(static_cast<long long>(std::trunc(sum)));
}

void CBackUpDlg::OnItemChanged(QTreeWidgetItem* item) {
    if (m_filling) return;
    // Unchecking any row clears select-all, but checking every row by hand does not set it.
    if (item->checkState(0) != Qt::Checked && m_saveAll->isChecked()) m_saveAll->setChecked(false);
    UpdateEstimate();
}

void CBackUpDlg::UpdateEstimate() {
    if (m_mode != Mode::Kml) m_size->setText(EstimateText());
}

void CBackUpDlg::OnSaveAll(bool checked) {
    // Each row change runs OnItemChanged and its estimate; the final UpdateEstimate also covers an
    // empty list.
    for (int i = 0; i < RowCount(); ++i) SetRowChecked(i, checked);
    m_saveAll->setChecked(checked);
    UpdateEstimate();
}

// Rows are walked in list order, and a checked row whose record index directly follows the last
// entry's range extends that entry. For example, checked indices 4, 5, 6 and 9 give First 4 Count
// 3 and First 9 Count 1; in repair mode every row is its own entry. An entry's Slot and path come
// from its first recording: the folder plus "F" and that recording's local start time.
std::vector<JobEntry> CBackUpDlg::BuildEntries(double* total) const {
    std::vector<JobEntry> jobs;
    jobs.reserve(static_cast<size_t>(RowCount()));
    double sum = 0;
    const std::string folder = m_folder.toUtf8().toStdString();
    for (int i = 0; i < RowCount(); ++i) {
        if (!RowChecked(i)) continue;
        const int index = m_list->topLevelItem(i)->data(0, kIndexRole).toInt();
        const FileRecord& r = m_clips.records[static_cast<size_t>(index)];
        sum += r.sizeMB;
        if (m_mode != Mode::Repair && !jobs.empty() &&
            jobs.back().First + jobs.back().Count == static_cast<uint32_t>(index)) {
            ++jobs.back().Count;
            continue;
        }
        JobEntry e;
        e.Slot = r.slot;
        e.First = static_cast<uint32_t>(index);
        e.Count = 1;
        e.SetPath(folder + FormatLocalTime(r.startTime, "F%Y-%m-%d-%H-%M-%S"));
        jobs.push_back(e);
    }
    if (total) *total = sum;
    return jobs;
}

bool CBackUpDlg::Confirm() {
    // The entries are written into the commands' own buffer before StartDialogJob is called with
    // their count.
    std::vector<JobEntry>& jobs = m_commands.JobBuffer();
    jobs = BuildEntries(nullptr);
    // With nothing checked, the dialog closes as accepted and no job starts.
    if (jobs.empty()) {
        accept();
        return true;
    }
    // On failure the buffer keeps the entries, text 305 is shown and the dialog stays open.
    if (!m_commands.StartDialogJob(static_cast<uint32_t>(jobs.size()), ChannelChoice())) {
        CMessageBox::Warn(this, LoadText(305));
        return false;
    }
    accept();
    return true;
}

void CBackUpDlg::reject() {
    // Cancelling clears the commands' dialog flags before the usual close.
    m_commands.ClearDialogFlags();
    QDialog::reject();
}

}  // namespace zr::app
