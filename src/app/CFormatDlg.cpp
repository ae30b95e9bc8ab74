/*
 * A Qt dialog for card maintenance and a few window settings, driven by one piece of state,
 * m_running, with m_jobDrive. Each button action runs its guards (a window job, a running dialog
 * job, the settings write check), starts a facade job, and records the tool and drive. Follow
 * routes the notifier's messages to the On* handlers. Each handler returns false unless m_running
 * names its tool, so a message for some other job is left to the window. End handlers reset
 * m_running and re-enable the buttons. Where m_timeZoneAfterJob is checked, they start the queued
 * time-zone read. Rewrites and firmware uploads close the dialog when they end.
 */
#include "app/CFormatDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "app/CAppSettings.h"
#include "app/CFileChooser.h"
#include "app/CMessageBox.h"
#include "app/CSourcegetDlg.h"
#include "app/DiskHint.h"
#include "app/LoadText.h"
#include "app/TextIds.h"
#include "app/Utf8.h"
#include "platform/CardDrives.h"
#include "player/ZR.h"
#include "storage/CHeaderTemplate.h"
#include "storage/FirmwarePreparation.h"
#include "storage/FormatResult.h"
#include "storage/PasswordResult.h"

namespace zr::app {

// The layout is a four-column grid. Row 0 holds the card group (columns 0-1) and the password
// group (2-3). Row 1 holds map, speed, language, and a column with the zone label and about
// button. Row 2 holds the full-width progress bar. After the widgets come the startup jobs: the
// password scan sets m_running, so the first ReadCardTimeZone only queues itself.
CFormatDlg::CFormatDlg(const Input& input, CAppSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_input(input) {
    setObjectName(QStringLiteral("toolbox"));
    auto* grid = new QGridLayout(this);

    m_cardGroup = new QGroupBox(this);
    auto* cardLayout = new QGridLayout(m_cardGroup);
    m_drives = new QComboBox(m_cardGroup);
    m_format = new QPushButton(m_cardGroup);
    m_remove = new QPushButton(m_cardGroup);
    m_firmware = new QPushButton(m_cardGroup);
    cardLayout->addWidget(m_drives, 0, 0, 1, 3);
    cardLayout->addWidget(m_format, 1, 0);
    cardLayout->addWidget(m_remove, 1, 1);
    cardLayout->addWidget(m_firmware, 1, 2);
    grid->addWidget(m_cardGroup, 0, 0, 1, 2);

    m_passwordGroup = new QGroupBox(this);
    auto* pwLayout = new QGridLayout(m_passwordGroup);
    m_oldLabel = new QLabel(m_passwordGroup);
    m_newLabel = new QLabel(m_passwordGroup);
    m_confirmLabel = new QLabel(m_passwordGroup);
    m_old = new QLineEdit(m_passwordGroup);
    m_new = new QLineEdit(m_passwordGroup);
    m_confirm = new QLineEdit(m_passwordGroup);
    // All three password fields hide their input; each label's buddy gives it keyboard focus.
    for (QLineEdit* e : {m_old, m_new, m_confirm}) e->setEchoMode(QLineEdit::Password);
    m_oldLabel->setBuddy(m_old);
    m_newLabel->setBuddy(m_new);
    m_confirmLabel->setBuddy(m_confirm);
    m_setPassword = new QPushButton(m_passwordGroup);
    pwLayout->addWidget(m_oldLabel, 0, 0);
    pwLayout->addWidget(m_old, 0, 1);
    pwLayout->addWidget(m_newLabel, 1, 0);
    pwLayout->addWidget(m_new, 1, 1);
    pwLayout->addWidget(m_confirmLabel, 2, 0);
    pwLayout->addWidget(m_confirm, 2, 1);
    pwLayout->addWidget(m_setPassword, 3, 1);
    grid->addWidget(m_passwordGroup, 0, 2, 1, 2);

    m_mapGroup = new QGroupBox(this);
    auto* mapLayout = new QVBoxLayout(m_mapGroup);
    m_map = new QComboBox(m_mapGroup);
    m_mapApply = new QPushButton(m_mapGroup);
    mapLayout->addWidget(m_map);
    mapLayout->addWidget(m_mapApply);
    grid->addWidget(m_mapGroup, 1, 0);

    m_speedGroup = new QGroupBox(this);
    auto* speedLayout = new QVBoxLayout(m_speedGroup);
    m_speed = new QPushButton(m_speedGroup);
    speedLayout->addWidget(m_speed);
    grid->addWidget(m_speedGroup, 1, 1);

    m_languageGroup = new QGroupBox(this);
    auto* langLayout = new QVBoxLayout(m_languageGroup);
    m_language = new QComboBox(m_languageGroup);
    m_languageApply = new QPushButton(m_languageGroup);
    langLayout->addWidget(m_language);
    langLayout->addWidget(m_languageApply);
    grid->addWidget(m_languageGroup, 1, 2);

    auto* right = new QVBoxLayout;
    m_timeZone = new QLabel(this);
    m_timeZone->setAlignment(Qt::AlignCenter);
    m_about = new QPushButton(this);
    right->addWidget(m_timeZone);
    right->addWidget(m_about);
    grid->addLayout(right, 1, 3);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar{background:rgb(255,0,0);} QProgressBar::chunk{background:rgb(0,0,255);}"));
    m_progress->hide();
    grid->addWidget(m_progress, 2, 0, 1, 4);

    connect(m_format, &QPushButton::clicked, this, &CFormatDlg::FormatCard);
    connect(m_remove, &QPushButton::clicked, this, &CFormatDlg::RemoveFormat);
    connect(m_firmware, &QPushButton::clicked, this, &CFormatDlg::UploadFirmware);
    connect(m_setPassword, &QPushButton::clicked, this, &CFormatDlg::SetPassword);
    connect(m_mapApply, &QPushButton::clicked, this, &CFormatDlg::ApplyMap);
    connect(m_languageApply, &QPushButton::clicked, this, &CFormatDlg::ApplyLanguage);
    connect(m_speed, &QPushButton::clicked, this, &CFormatDlg::SpeedTest);
    connect(m_about, &QPushButton::clicked, this, &CFormatDlg::aboutRequested);
    connect(this, &CFormatDlg::progressChanged, m_progress, &QProgressBar::setValue);

    FillDrives(input.recentSource);
    FindPasswordCard();
    // The map items get empty texts here; Retranslate fills them, which is why it must run after
    // they exist. The clamp keeps a stored value in range, e.g. 5 becomes 1 and -3 becomes 0.
    m_map->addItem(QString());
    m_map->addItem(QString());
    m_map->setCurrentIndex(std::clamp(input.mapService, 0, 1));
    FillLanguages();
    ReadCardTimeZone();
    // Connected only after FillDrives and the first read, so filling the combo box does not start
    // reads of its own.
    connect(m_drives, &QComboBox::currentIndexChanged, this, &CFormatDlg::ReadCardTimeZone);
    Retranslate();
    // The single-shot timer with 0 ms runs the format once control returns to the event loop,
    // after the constructor is done.
    if (!input.formatAtOnce) return;
    // The format waits for the password check of the drives to end.
    if (JobRunning())
        m_formatAfterScan = true;
    else
        QTimer::singleShot(0, this, &CFormatDlg::FormatAgain);
}

// The flag is cleared first, so a read that starts now, or an empty selection, leaves no stale
// queued read. While another job runs, only the flag is set; the end handlers that check it call
// back here. If the facade refuses to start, nothing changes and the buttons stay enabled.
void CFormatDlg::ReadCardTimeZone() {
    const std::string drive = Utf8(SelectedDrive());
    m_timeZoneAfterJob = false;
    if (drive.empty()) return;
    if (JobRunning()) {
        m_timeZoneAfterJob = true;
        return;
    }
    if (!facade::StartTimeZoneRead(drive)) return;
    m_running = Tool::TimeZone;
    m_jobDrive = drive;
    SetMaintenanceEnabled(false);
}

// m_running is reset before any re-read; otherwise JobRunning would still be true and the call
// would only queue itself again. A set flag means the selection changed during the read, so this
// report belongs to the old drive and is dropped.
bool CFormatDlg::OnTimeZoneRead(const msg::CardTimeZoneReport& report) {
    if (m_running != Tool::TimeZone) return false;
    m_running = Tool::None;
    SetMaintenanceEnabled(true);
    // The selected card's own zone; the window's value when the card holds
    // none. A read for a drive no longer selected has the next one after it.
    if (report.Stored && !m_timeZoneAfterJob) {
        // Kept in m_input so Retranslate shows the card's zone rather than the window's.
        m_input.cardTimeZone = report.Hours;
        m_timeZone->setText(TimeZoneText(m_input.cardTimeZone));
    }
    if (m_timeZoneAfterJob) ReadCardTimeZone();
    return true;
}

// A job that still runs keeps going on the runner; its end message finds
// no dialog and the window's own handling applies.
CFormatDlg::~CFormatDlg() = default;

// Each item's data is the drive root. A recent source not in the list gives findData -1, which
// leaves no selection, so SelectedDrive is empty and the drive actions return early.
void CFormatDlg::FillDrives(const std::string& select) {
    m_drives->clear();
    for (const DiskEntry& e : CardDrives::Discover())
        m_drives->addItem(CSourcegetDlg::Describe(e),
                          QString::fromStdString(CardDrives::Root(e.letter)));
    if (select.empty()) {
        if (m_drives->count() > 0) m_drives->setCurrentIndex(0);
    } else {
        m_drives->setCurrentIndex(m_drives->findData(QString::fromStdString(select)));
    }
}

// The roots are listed from a fresh Discover. With no drives, or when the facade refuses,
// m_running stays None and nothing waits for a scan end.
void CFormatDlg::FindPasswordCard() {
    // Whether any card opens without a password: the runner asks each drive.
    std::vector<std::string> drives;
    for (const DiskEntry& e : CardDrives::Discover()) drives.push_back(CardDrives::Root(e.letter));
    if (drives.empty() || !facade::StartPasswordScan(std::move(drives))) return;
    m_running = Tool::PasswordScan;
    SetMaintenanceEnabled(false);
}

// One open drive anywhere is enough: the flag and the disabled old-password field apply whatever
// drive is selected.
bool CFormatDlg::OnPasswordScanEnded(const msg::PasswordScan& scan) {
    if (m_running != Tool::PasswordScan) return false;
    m_running = Tool::None;
    SetMaintenanceEnabled(true);
    // m_noPasswordCard is what lets SetPassword require both new fields when the old one is empty.
    if (!scan.OpenDrives.empty()) {
        m_noPasswordCard = true;
        m_old->setEnabled(false);
    }
    if (m_formatAfterScan) {
        // The format rewrites the card and closes the dialog: no zone to read.
        m_formatAfterScan = false;
        m_timeZoneAfterJob = false;
        QTimer::singleShot(0, this, &CFormatDlg::FormatAgain);
    } else if (m_timeZoneAfterJob) {
        ReadCardTimeZone();
    }
    return true;
}

// Only available languages are listed. If the current one is missing, English is chosen, else item
// 0. With an empty list the index stays -1, currentData().toInt() gives 0, and ApplyLanguage stops
// at its id check.
void CFormatDlg::FillLanguages() {
    m_language->clear();
    for (const LanguageInfo& l : LanguageTable())
        if (l.available) m_language->addItem(l.name, l.id);
    int i = m_language->findData(CurrentLanguage());
    if (i < 0) i = m_language->findData(kEnglish);
    m_language->setCurrentIndex(std::max(i, 0));
}

// Every visible text is reloaded from the string table, including the two map items and the zone
// line. The layout direction follows the language.
void CFormatDlg::Retranslate() {
    setWindowTitle(LoadText(431));
    m_cardGroup->setTitle(LoadText(432));
    m_format->setText(LoadText(433));
    m_remove->setText(LoadText(435));
    m_firmware->setText(LoadText(434));
    m_passwordGroup->setTitle(LoadText(442));
    m_oldLabel->setText(LoadText(443));
    m_newLabel->setText(LoadText(444));
    m_confirmLabel->setText(LoadText(445));
    m_setPassword->setText(LoadText(441));
    m_mapGroup->setTitle(LoadText(117));
    m_map->setItemText(0, LoadText(446));
    m_map->setItemText(1, LoadText(118));
    m_mapApply->setText(LoadText(129));
    m_speedGroup->setTitle(LoadText(122));
    m_speed->setText(LoadText(123));
    m_languageGroup->setTitle(LoadText(155));
    m_languageApply->setText(LoadText(129));
    m_about->setText(LoadText(452));
    m_timeZone->setText(TimeZoneText(m_input.cardTimeZone));
    setLayoutDirection(IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

// Only the low byte counts, read as signed. 8 gives "GMT +8", 248 (0xF8) gives -8 and "GMT -8"
// (the minus comes from the number), and 264 reads like 8. 0 gives an empty text.
QString CFormatDlg::TimeZoneText(int zone) {
    const int v = static_cast<int8_t>(static_cast<uint8_t>(zone));
    if (v == 0) return {};
    return v >= 1 ? QStringLiteral("%1 GMT +%2").arg(LoadText(134)).arg(v)
                  : QStringLiteral("%1 GMT %2").arg(LoadText(134)).arg(v);
}

// The item data is the root that FillDrives stored.
QString CFormatDlg::SelectedDrive() const {
    return m_drives->currentIndex() < 0 ? QString() : m_drives->currentData().toString();
}

// The chooser starts in the settings' stored folder. A cancelled choice returns false. A failed
// store still returns true, after the warning.
bool CFormatDlg::ChooseBackupFolder(QWidget* parent, CAppSettings& settings) {
    const QString chosen = CFileChooser::Choose(
        parent,
        {FileChooserRequest::ExistingFolder, LoadText(335), settings.ReadFolderPath(), QString()});
    if (chosen.isEmpty()) return false;
    if (!settings.StoreChosenFolder(chosen)) CMessageBox::Warn(parent, settings.WriteFailureText());
    return true;
}

// Here the program does not run from the card: the settings file is written
// to find out whether settings can be stored at all; a write-protected card
// shows itself when the operation's own write is refused.
bool CFormatDlg::WriteCheck() {
    // The current show-info value is written back unchanged: only whether the write succeeds
    // matters.
    if (m_settings.WriteShowInfo(m_settings.ReadShowInfo() != 0)) return true;
    CMessageBox::Warn(this, m_settings.WriteFailureText());
    return false;
}

// An empty callback counts as no window job.
bool CFormatDlg::RefusedForWindowJob() {
    if (!m_input.windowJobRunning || !m_input.windowJobRunning()) return false;
    CMessageBox::Warn(this, LoadText(text::kJobRunsCardBusy));
    return true;
}

// Only the card-changing buttons. The speed test instead disables the whole dialog.
void CFormatDlg::SetMaintenanceEnabled(bool on) {
    for (QPushButton* b : {m_format, m_remove, m_firmware, m_setPassword}) b->setEnabled(on);
}

// ------------------------------------------------- format and remove format

void CFormatDlg::FormatCard() {
    // The format button always asks before formatting.
    StartFormat(true);
}

// Used by Input::formatAtOnce, directly or after the password scan.
void CFormatDlg::FormatAgain() {
    StartFormat(false);
}

// The bar is reset before the drive check, so a refusal after this still shows 0.
void CFormatDlg::StartFormat(bool ask) {
    if (RefusedForWindowJob() || !WriteCheck()) return;
    m_progress->setValue(0);
    const std::string drive = Utf8(SelectedDrive());
    // An empty selection or a "no" answer ends here without a message.
    if (drive.empty() || (ask && !CMessageBox::AskYesNo(this, LoadText(308)))) return;
    StartRewrite(Tool::Format, drive);
}

void CFormatDlg::RemoveFormat() {
    if (RefusedForWindowJob() || !WriteCheck()) return;
    m_progress->setValue(0);
    const std::string drive = Utf8(SelectedDrive());
    if (drive.empty() || !CMessageBox::AskYesNo(this, LoadText(325))) return;
    StartRewrite(Tool::RemoveFormat, drive);
}

// A running job makes this return silently. The window is told, and the card closed, before the
// facade call. The format writes a header built from the template, passed with its byte length.
void CFormatDlg::StartRewrite(Tool tool, const std::string& drive) {
    if (JobRunning()) return;
    // The card must not stay mounted for playback while it is rewritten.
    emit cardRewriteStarting();
    facade::CloseCard();
    bool started = false;
    if (tool == Tool::Format) {
        const auto header = CHeaderTemplate::Build();
        started = facade::Format(drive, header.data(), static_cast<uint32_t>(header.size()));
    } else {
        started = facade::RemoveFormat(drive);
    }
    // The generic failed outcome's message, mapped for the tool that was asked for.
    if (!started) {
        // Another job holds the runner, or there is no controller.
        ShowCardResult(tool == Tool::Format ? FormatResults::MessageFor(FormatResult::Failed)
                                            : FormatResults::MessageFor(RestoreResult::Failed),
                       false, drive);
        return;
    }
    // Unlike StartFollowing, the bar keeps its 0..100 range, because the runner reports
    // percentages for rewrites.
    m_running = tool;
    m_jobDrive = drive;
    SetMaintenanceEnabled(false);
    m_progress->show();
}

// Each notifier signal goes to the handler for one kind of message; handlers filter on m_running.
void CFormatDlg::Follow(CQtNotifier& route) {
    connect(&route, &CQtNotifier::toolProgress, this, &CFormatDlg::OnToolProgress);
    connect(&route, &CQtNotifier::toolEnded, this, &CFormatDlg::OnToolEnded);
    connect(&route, &CQtNotifier::speedTestEnded, this, &CFormatDlg::OnSpeedTestEnded);
    connect(&route, &CQtNotifier::firmwareEnded, this, &CFormatDlg::OnFirmwareEnded);
    connect(&route, &CQtNotifier::passwordChanged, this, &CFormatDlg::OnPasswordChanged);
    connect(&route, &CQtNotifier::passwordScanEnded, this, &CFormatDlg::OnPasswordScanEnded);
    connect(&route, &CQtNotifier::timeZoneRead, this, &CFormatDlg::OnTimeZoneRead);
}

// Any running dialog job accepts progress, and progressChanged forwards the percentage to
// listeners.
bool CFormatDlg::OnToolProgress(int percent) {
    if (!JobRunning()) return false;
    m_progress->setValue(percent);
    emit progressChanged(percent);
    return true;
}

bool CFormatDlg::OnToolEnded(const msg::ToolResult& result) {
    if (m_running != Tool::Format && m_running != Tool::RemoveFormat) return false;
    OnRewriteEnded(result);
    return true;
}

bool CFormatDlg::OnSpeedTestEnded(const msg::SpeedTestResult& result) {
    if (m_running != Tool::SpeedTest) return false;
    OnSpeedEnded(result);
    return true;
}

// The tool is read before m_running is reset, to choose between the format and restore mappings.
// Success selects the information icon. Queued zone reads are not honoured here, because the
// dialog closes.
void CFormatDlg::OnRewriteEnded(const msg::ToolResult& result) {
    const bool format = m_running == Tool::Format;
    m_running = Tool::None;
    if (format) {
        const FormatResult outcome = FormatResults::FromFormat(result.Succeeded, result.Code);
        ShowCardResult(FormatResults::MessageFor(outcome), outcome == FormatResult::Formatted,
                       m_jobDrive, result.Reason);
    } else {
        const RestoreResult outcome =
            FormatResults::FromRestore(result.Succeeded, result.Refusal, result.HalfWritten);
        ShowCardResult(FormatResults::MessageFor(outcome), outcome == RestoreResult::Restored,
                       m_jobDrive, result.Reason);
    }
    // The toolbox closes; the window closes the source and starts over
    // (the program goes on running).
    m_progress->hide();
    SetMaintenanceEnabled(true);
    emit cardRewritten();
    // accept closes the dialog; the reject and close guards do not apply to it.
    accept();
}

// ------------------------------------------------------------ firmware

void CFormatDlg::UploadFirmware() {
    // The drive is read before the guards. The question comes before the file chooser, and a
    // cancelled chooser ends quietly. A firmware that fails preparation is reported without
    // starting any job.
    const std::string drive = Utf8(SelectedDrive());
    if (RefusedForWindowJob() || JobRunning() || !WriteCheck()) return;
    if (drive.empty() || !CMessageBox::AskYesNo(this, LoadText(311))) return;
    const QString file =
        CFileChooser::Choose(this, {FileChooserRequest::OpenFile, LoadText(334), QString(),
                                    QStringLiteral("BIN files (*.bin *.BIN);;* (*)")});
    if (file.isEmpty()) return;
    PreparedFirmware firmware = FirmwarePreparation::Prepare(Utf8(file));
    if (!firmware.Ready()) {
        ShowCardResult(FirmwarePreparation::MessageFor(firmware.result), false, drive);
        return;
    }
    // A refused start is reported as a busy card, with no job recorded.
    if (!facade::StartFirmwareUpload(drive, std::move(firmware))) {
        CMessageBox::Warn(this, LoadText(text::kJobRunsCardBusy));
        return;
    }
    StartFollowing(Tool::Firmware, drive);
}

// StopFollowing resets the bar and the state (and may start a queued zone read) before the result
// is shown. The dialog then closes whatever the outcome.
bool CFormatDlg::OnFirmwareEnded(const msg::ToolResult& result) {
    if (m_running != Tool::Firmware) return false;
    StopFollowing();
    const FirmwareResult outcome = FirmwarePreparation::FromUpload(result.Code);
    ShowCardResult(FirmwarePreparation::MessageFor(outcome), outcome == FirmwareResult::Uploaded,
                   m_jobDrive, result.Reason);
    accept();
    return true;
}

// With a second text, the reason goes only under that one. For example, textId A and nextTextId B
// show A alone, then B with the reason. Icon: the warning flag wins, else information on success,
// else critical. The second box is never information.
void CFormatDlg::ShowCardResult(const CardResultMessage& message, bool succeeded,
                                const std::string& drive, const std::string& reason) {
    // The reason goes under the last text told.
    const std::string firstReason = message.nextTextId != 0 ? std::string() : reason;
    if (message.textId == kDiskHintText) {
        CMessageBox::Warn(this, WithReason(DiskHint(drive), firstReason));
    } else if (message.textId != 0) {
        const QMessageBox::Icon icon = message.warning ? QMessageBox::Warning
                                       : succeeded     ? QMessageBox::Information
                                                       : QMessageBox::Critical;
        CMessageBox::Tell(this, icon, WithReason(LoadText(message.textId), firstReason));
    }
    if (message.nextTextId != 0)
        CMessageBox::Tell(this, message.warning ? QMessageBox::Warning : QMessageBox::Critical,
                          WithReason(LoadText(message.nextTextId), reason));
}

// What failed and the system's reason ("writing the settings sector:
// Permission denied") under the recorder's own text.
QString CFormatDlg::WithReason(const QString& text, const std::string& reason) {
    // A blank line separates the reason from the text.
    if (reason.empty()) return text;
    return text + QStringLiteral("\n\n") + QString::fromStdString(reason);
}

// A 0..0 range turns QProgressBar into a busy indicator with no percentage.
void CFormatDlg::StartFollowing(Tool tool, const std::string& drive) {
    m_running = tool;
    m_jobDrive = drive;
    SetMaintenanceEnabled(false);
    // No percent to show: the bar runs until the card answers.
    m_progress->setRange(0, 0);
    m_progress->show();
}

// The 0..100 range is restored so a later rewrite or speed test shows percentages again.
void CFormatDlg::StopFollowing() {
    m_running = Tool::None;
    m_progress->hide();
    m_progress->setRange(0, 100);
    SetMaintenanceEnabled(true);
    if (m_timeZoneAfterJob) ReadCardTimeZone();
}

// ------------------------------------------------------------ password

void CFormatDlg::SetPassword() {
    // Order of checks: the card without a password and an empty old field require both new fields,
    // giving text 317. Fields that differ give 319. Empty new and confirm fields that match ask to
    // clear the password.
    if (RefusedForWindowJob() || JobRunning()) return;
    const QString oldText = m_old->text();
    const QString newText = m_new->text();
    const QString confirmText = m_confirm->text();
    if (m_noPasswordCard && oldText.isEmpty() && (newText.isEmpty() || confirmText.isEmpty())) {
        CMessageBox::Tell(this, QMessageBox::Information, LoadText(317));
        return;
    }
    if (newText != confirmText) {
        CMessageBox::Tell(this, QMessageBox::Information, LoadText(319));
        return;
    }
    if (!WriteCheck()) return;
    const std::string drive = Utf8(SelectedDrive());
    // Fields are cleared only after a job starts, so a refused start leaves the typed text for
    // another try.
    if (!facade::StartPasswordChange(drive, Utf8(oldText), Utf8(newText))) {
        CMessageBox::Warn(this, LoadText(text::kJobRunsCardBusy));
        return;
    }
    m_newPasswordEmpty = newText.isEmpty();
    m_old->clear();
    m_new->clear();
    m_confirm->clear();
    StartFollowing(Tool::Password, drive);
}

// The outcome's text is shown with the information icon, or as the drive hint for kDiskHintText.
bool CFormatDlg::OnPasswordChanged(const msg::ToolResult& result) {
    if (m_running != Tool::Password) return false;
    StopFollowing();
    const PasswordResult outcome = PasswordResults::FromSet(result.Code);
    const CardResultMessage message = PasswordResults::MessageFor(outcome);
    if (message.textId == kDiskHintText) {
        CMessageBox::Warn(this, WithReason(DiskHint(m_jobDrive), result.Reason));
    } else {
        // The password texts are news for the user, not warnings.
        CMessageBox::Tell(this, QMessageBox::Information,
                          WithReason(LoadText(message.textId), result.Reason));
    }
    // After a successful set, the old field is usable only if a password now exists.
    if (outcome == PasswordResult::Set) m_old->setEnabled(!m_newPasswordEmpty);
    return true;
}

// ------------------------------------------------- map, language, speed

void CFormatDlg::ApplyMap() {
    // The index is 0 or 1, as the map combo box holds two items.
    emit mapServiceChosen(m_map->currentIndex());
}

// An id of 0 or below, e.g. no item selected, changes nothing. Otherwise the dialog retranslates
// itself before telling the other windows.
void CFormatDlg::ApplyLanguage() {
    const int id = m_language->currentData().toInt();
    if (id <= 0) return;
    SetLanguage(id);
    Retranslate();
    emit languageChanged();
}

// The whole dialog is disabled while the test runs. The bar starts at 0 and OnToolProgress moves
// it.
void CFormatDlg::SpeedTest() {
    const std::string drive = Utf8(SelectedDrive());
    if (drive.empty() || JobRunning()) return;
    if (!facade::SpeedTest(drive)) {
        CMessageBox::Warn(this, DiskHint(drive));
        return;
    }
    m_running = Tool::SpeedTest;
    m_jobDrive = drive;
    setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();
}

// A nonzero Result clears any earlier speed text and shows the drive hint. Otherwise KB/s are
// turned into MB/s with one decimal, e.g. ReadKBps 20480 shows "20.0 MB/s".
void CFormatDlg::OnSpeedEnded(const msg::SpeedTestResult& result) {
    m_running = Tool::None;
    // The dialog is usable again.
    m_progress->hide();
    setEnabled(true);
    if (m_timeZoneAfterJob) ReadCardTimeZone();
    if (result.Result != 0) {
        m_speedResult.clear();
        CMessageBox::Warn(this, DiskHint(m_jobDrive));
        return;
    }
    m_speedResult = QStringLiteral("%1%2 MB/s  %3%4 MB/s")
                        .arg(LoadText(132))
                        .arg(result.ReadKBps / 1024.0, 0, 'f', 1)
                        .arg(LoadText(133))
                        .arg(result.WriteKBps / 1024.0, 0, 'f', 1);
    CMessageBox::Tell(this, QMessageBox::Information, m_speedResult);
}

// ------------------------------------------------------------ closing

bool CFormatDlg::HoldsTheCard() const {
    // The password check and the zone's read only read: the dialog may close
    // meanwhile, their end then finds no dialog.
    return JobRunning() && m_running != Tool::PasswordScan && m_running != Tool::TimeZone;
}

// Escape and the other reject paths do nothing while a card-changing job runs.
void CFormatDlg::reject() {
    if (HoldsTheCard()) return;
    QDialog::reject();
}

// The window's close button is ignored under the same rule as reject.
void CFormatDlg::closeEvent(QCloseEvent* event) {
    if (HoldsTheCard()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace zr::app
