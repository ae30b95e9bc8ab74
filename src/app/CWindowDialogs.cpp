/*
 * Runs the main window's dialogs and serves as the host the group commands call back into. The
 * constructor connects the window's routed commands, about and format-again requests to handlers
 * here, and gives the window the source dialog runner; the destructor takes the runner away again.
 * Each routed command first refreshes a copy of the grid's records and rows, so the group commands
 * and the backup dialog work on the current clips. The dialogs run modally, follow the window's
 * message route while open, and write their results back into the window: card drives, source
 * type, password and play list.
 */
#include "app/CWindowDialogs.h"

#include <QAbstractButton>
#include <QProgressBar>

#include "app/CAboutDlg.h"
#include "app/CBackUpDlg.h"
#include "app/CFormatDlg.h"
#include "app/CMapController.h"
#include "app/CRecordGrid.h"
#include "app/CSourcegetDlg.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "player/ZR.h"

namespace zr::app {

CWindowDialogs::CWindowDialogs(CZURIZODlg& window, QObject* parent)
    : QObject(parent), m_window(window) {
    // The group commands call back through this object, and their backup dialog is opened by
    // RunBackupDialog.
    m_groups = std::make_unique<CGroupCommands>(*this, m_settings, this);
    m_groups->SetBackupDialogRunner([this](CGroupCommands& c) { RunBackupDialog(c); });
    // The window runs this when it needs a source; true only for an accepted dialog that set one.
    m_window.SetSourceDialog([this](CZURIZODlg&) { return RunSourceDialog(); });
    // The group jobs' messages are the group commands'; the reload after a
    // job refills the clips through Refill.
    m_groups->Follow(*m_window.MessageRoute());
    connect(&m_window, &CZURIZODlg::commandRouted, this, &CWindowDialogs::OnCommand);
    connect(&m_window, &CZURIZODlg::aboutRequested, this, &CWindowDialogs::ShowAbout);
    connect(&m_window, &CZURIZODlg::formatAgainRequested, this, &CWindowDialogs::FormatAgain);
}

CWindowDialogs::~CWindowDialogs() {
    delete m_colour;
    // m_colour has the window as its parent, not this object, so it is deleted here; the runner is
    // cleared so the window no longer calls into this object.
    m_window.SetSourceDialog({});
}

void CWindowDialogs::OnCommand(int command) {
    // Every routed command refreshes the clip copy, including commands not handled below.
    RefreshClips();
    switch (command) {
        case id::kSave:
            m_groups->OnSave();
            break;
        case id::kKml:
            m_groups->OnKml();
            break;
        case id::kMenuGpx:
            m_groups->OnGpx();
            break;
        case id::kDelete:
            m_groups->OnDelete();
            break;
        case id::kUnlock:
            m_groups->OnUnlock();
            break;
        case id::kRepair:
            m_groups->RunRepair();
            break;
        case id::kSetting:
            RunToolbox();
            break;
        case id::kColour:
            ToggleColourWindow();
            break;
        default:
            break;
    }
}

bool CWindowDialogs::RunSourceDialog() {
    CSourcegetDlg::Input input;
    input.passwordNeeded = m_window.PasswordNeeded();
    // The window's first card drive is the one the dialog preselects.
    if (!m_window.CardDrives().empty()) input.recentSource = m_window.CardDrives().front();
    CSourcegetDlg dlg(input, m_settings, &m_window);
    // Its check of the cards' passwords ends while it is open.
    dlg.Follow(*m_window.MessageRoute());
    const int result = dlg.exec();
    // Taken whether or not the dialog was accepted, since its password check may have answered
    // while it was open.
    m_window.SetPasswordNeeded(dlg.PasswordNeeded());
    const SourceRecord& r = dlg.Record();
    if (result != QDialog::Accepted) {
        // The drive left selected is preselected next time, unless a card
        // is open: its drive stays the window's card.
        if (m_window.FileCount() <= 0) m_window.SetCardDrives(r.recentSources);
        return false;
    }
    m_window.SetCardDrives(r.recentSources);
    m_window.SetSourceType(r.mode == 'C' ? SourceKind::Card : SourceKind::List);
    m_window.SetPassword(r.password);
    if (r.mode == 'C') {
        // Card mode without a card URL returns false; the drives, source type and password set
        // above stay set.
        if (r.cardUrl.empty()) return false;
        facade::SetSource(m_window.Controller(), r.cardUrl);
        m_window.SetDevicePath(r.devicePath);
    } else {
        // The chosen file or folder is appended to the window's existing play list.
        std::vector<std::string> list = m_window.DroppedFiles();
        list.push_back(r.playListAddition);
        m_window.SetDroppedFiles(std::move(list));
    }
    return true;
}

void CWindowDialogs::RunToolbox() {
    CFormatDlg::Input input;
    if (!m_window.CardDrives().empty()) input.recentSource = m_window.CardDrives().front();
    RunToolbox(input);
}

void CWindowDialogs::FormatAgain(const QString& drive) {
    CFormatDlg::Input input;
    input.recentSource = drive.toStdString();
    // The same toolbox, started on the given drive with formatAtOnce set.
    input.formatAtOnce = true;
    RunToolbox(input);
}

void CWindowDialogs::RunToolbox(CFormatDlg::Input input) {
    // The toolbox starts with the last chosen map service and can ask, whenever it needs to,
    // whether a window job runs.
    input.mapService = m_mapService;
    input.windowJobRunning = [this] { return m_window.JobRunning(); };
    CFormatDlg dlg(input, m_settings, &m_window);
    // The toolbox jobs' messages are the dialog's while it is open.
    dlg.Follow(*m_window.MessageRoute());
    // A service chosen in the toolbox is kept for the next opening and passed to the map when the
    // window has one.
    connect(&dlg, &CFormatDlg::mapServiceChosen, this, [this](int s) {
        m_mapService = s;
        if (CMapController* map = m_window.MapController()) map->ChooseProvider(s);
    });
    connect(&dlg, &CFormatDlg::languageChanged, &m_window, &CZURIZODlg::Retranslate);
    connect(&dlg, &CFormatDlg::languageChanged, this, [this] {
        if (m_colour) m_colour->Retranslate();
    });
    connect(&dlg, &CFormatDlg::aboutRequested, &m_window, &CZURIZODlg::aboutRequested);
    connect(&dlg, &CFormatDlg::cardRewriteStarting, &m_window, &CZURIZODlg::ResetSource);
    bool rewritten = false;
    // A local captured by reference works because exec blocks until the dialog closes, and the
    // flag is read only after that.
    connect(&dlg, &CFormatDlg::cardRewritten, this, [&rewritten] { rewritten = true; });
    const int result = dlg.exec();
    // Only an accepted dialog with a drive replaces the card drives, with that single drive.
    if (result == QDialog::Accepted && !dlg.SelectedDrive().isEmpty())
        m_window.SetCardDrives({dlg.SelectedDrive().toStdString()});
    // The reset runs once after the dialog closes, however many rewrites happened.
    if (rewritten) AfterCardRewritten();
}

void CWindowDialogs::ToggleColourWindow() {
    // Read before the old window is deleted: a press while it is visible closes it, and a press
    // while it is hidden or absent opens a new one.
    const bool shown = m_colour && m_colour->isVisible();
    // Escape hides the window without deleting it: the next press opens a
    // fresh one instead of deleting the hidden one.
    if (m_colour) {
        m_colour->hide();
        delete m_colour;
    }
    if (shown) return;
    m_colour = new CColorDlg(m_colourValues, &m_window);
    const QRect w = m_window.frameGeometry();
    // A fixed 190 x 160 window just right of the main window, its bottom level with the main
    // window's bottom.
    m_colour->setGeometry(w.right(), w.bottom() - 160, 190, 160);
    m_colour->show();
}

void CWindowDialogs::ShowAbout() {
    std::vector<CAboutDlg::KeyLine> keys;
    // Keys come in binding order; keys without text or without an action for their command are
    // skipped.
    for (const auto& [key, command] : m_window.Actions().KeyList()) {
        const QAction* action = m_window.Actions().Action(command);
        if (key.isEmpty() || !action) continue;
        // Play and Pause share a key: name both.
        const QString what = command == id::kPause
                                 ? QStringLiteral("%1 / %2").arg(LoadText(108), LoadText(107))
                                 : action->text();
        keys.emplace_back(key, what);
    }
    CAboutDlg about(&m_window, keys);
    about.exec();
}

void CWindowDialogs::AfterCardRewritten() {
    // The card's contents changed: the source is reset, the clip copy emptied and the disk table
    // read again.
    m_window.ResetSource();
    m_clips = {};
    DiskTable::Instance().Refresh();
}

void CWindowDialogs::RunBackupDialog(CGroupCommands& commands) {
    // The current record picks the clip the backup dialog starts on; an index outside the copy,
    // such as -1, gives clip -1.
    const int current = CurrentRecord();
    const int clip = current >= 0 && current < static_cast<int>(m_clips.records.size())
                         ? m_clips.records[static_cast<size_t>(current)].clip
                         : -1;
    CBackUpDlg dlg(commands, m_clips, clip, m_settings.ReadFolderPath(), &m_window);
    // When Fill fails the dialog never shows, and the group commands' dialog flags are cleared.
    if (!dlg.Fill()) {
        commands.ClearDialogFlags();
        return;
    }
    dlg.exec();
}

// ----------------------------------------------------------------- host

void CWindowDialogs::RefreshClips() {
    // Clips() returns this copy, which is only as new as the last refresh.
    m_clips.records = m_window.Records().Records();
    m_clips.rows = m_window.Records().Rows();
}

QWidget* CWindowDialogs::Window() {
    return &m_window;
}
SourceKind CWindowDialogs::SourceType() const {
    return m_window.SourceType();
}
const ClipList& CWindowDialogs::Clips() const {
    return m_clips;
}
std::vector<int> CWindowDialogs::CheckedRows() const {
    return m_window.RecordModel().CheckedRows();
}
void CWindowDialogs::SetChecked(int row, bool checked) {
    m_window.RecordModel().SetChecked(row, checked);
}
bool CWindowDialogs::SelectionChanging() const {
    return m_window.Grid()->GridSelChanging();
}
int CWindowDialogs::CurrentRecord() const {
    return m_window.CurrentIndex();
}
int CWindowDialogs::FocusedRecord() const {
    return m_window.Grid()->FocusRow();
}
void CWindowDialogs::MakeCurrent(int recording) {
    // recording counts from 1 and the selection from 0: recording 3 chooses index 2.
    m_window.Selection().Choose(recording - 1);
}
void CWindowDialogs::SetWindowEnabled(bool enabled) {
    m_window.setEnabled(enabled);
}
void CWindowDialogs::ShowProgress(bool shown) {
    m_window.ProgressBar()->setVisible(shown);
}
void CWindowDialogs::SetProgress(int percent) {
    m_window.ProgressBar()->setValue(percent);
}
void CWindowDialogs::SetProgressBusy(bool busy) {
    // A 0..0 range makes the progress bar show a busy indicator instead of a percentage.
    m_window.ProgressBar()->setRange(0, busy ? 0 : 100);
}
void CWindowDialogs::SetButtonState(ButtonState state) {
    m_window.ApplyButtonState(state);
}
void CWindowDialogs::RestoreSourceState() {
    m_window.RestoreSourceState();
}
void CWindowDialogs::SetJobRunning(bool running) {
    m_window.SetJobRunning(running);
}
bool CWindowDialogs::ChooseBackupFolder() {
    return CFormatDlg::ChooseBackupFolder(&m_window, m_settings);
}
std::vector<std::string> CWindowDialogs::PlayList() const {
    return m_window.DroppedFiles();
}
void CWindowDialogs::ClearRecords() {
    m_window.ClearFileRecords();
    // The copy is emptied along with the window's records, so no stale clip index is left.
    m_clips = {};
}
void CWindowDialogs::BeginReload() {
    m_window.BeginSourceReload();
}
bool CWindowDialogs::EndReload() {
    return m_window.EndSourceReload();
}
void CWindowDialogs::Refill(int fileCount) {
    m_window.RefillFileList(fileCount);
    // After the window refills its list, the clip copy is taken from it again.
    RefreshClips();
}
void CWindowDialogs::Reselect(int index) {
    // The grid and the list follow the selection.
    m_window.Selection().Choose(index);
    // The selection goes first so the grid and the list move, then the recording opens.
    m_window.OpenRecording(index);
}
void CWindowDialogs::MapCommand(const QString& command) {
    m_window.MapCommand(command);
}
void CWindowDialogs::ResetAfterFailedOpen() {
    m_window.ResetSource();
}

}  // namespace zr::app
