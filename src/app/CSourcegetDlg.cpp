/*
 * A QDialog where the user picks a source: a card drive from the combo box with a password, a
 * single file, or a folder path. The chosen mode and values collect in m_record; Apply completes
 * and accepts it, while reject only records the current drive. The drive list comes from
 * CardDrives::Discover and is refilled when drives change or a card image is registered. Each
 * refill starts a password check through the facade, whose answer arrives through the notifier
 * connected by Follow and decides whether the password box is enabled.
 */
#include "app/CSourcegetDlg.h"
#include "app/CDiskEvents.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <utility>

#include "app/CAppSettings.h"
#include "app/CFileChooser.h"
#include "app/CMessageBox.h"
#include "app/CQtNotifier.h"
#include "app/DiskHint.h"
#include "app/LoadText.h"
#include "app/Utf8.h"
#include "platform/CardDrives.h"
#include "player/ZR.h"

namespace zr::app {
namespace {

// The combo box keeps each drive's root as item data; this gives the root for a drive letter.
QString DriveRoot(char letter) {
    return QString::fromStdString(CardDrives::Root(letter));
}

}  // namespace

CSourcegetDlg::CSourcegetDlg(const Input& input, CAppSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setObjectName(QStringLiteral("sourceDialog"));
    setWindowTitle(LoadText(401));
    auto* grid = new QGridLayout(this);
    m_disk = new QRadioButton(LoadText(402), this);
    m_drives = new QComboBox(this);
    m_drives->setMinimumWidth(320);
    m_image = new QPushButton(LoadText(601), this);
    auto* passwordLabel = new QLabel(LoadText(403), this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_password);
    m_fileRadio = new QRadioButton(LoadText(32798), this);
    m_file = new QLineEdit(this);
    auto* fileBrowse = new QPushButton(QStringLiteral("..."), this);
    fileBrowse->setAccessibleName(LoadText(32798));
    m_pathRadio = new QRadioButton(LoadText(126), this);
    m_folder = new QLineEdit(this);
    auto* folderBrowse = new QPushButton(QStringLiteral("..."), this);
    folderBrowse->setAccessibleName(LoadText(126));
    m_open = new QPushButton(LoadText(401), this);
    m_open->setDefault(true);

    grid->addWidget(m_disk, 0, 0);
    grid->addWidget(m_drives, 0, 1);
    grid->addWidget(m_image, 0, 2);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(m_fileRadio, 2, 0);
    grid->addWidget(m_file, 2, 1);
    grid->addWidget(fileBrowse, 2, 2);
    grid->addWidget(m_pathRadio, 3, 0);
    grid->addWidget(m_folder, 3, 1);
    grid->addWidget(folderBrowse, 3, 2);
    grid->addWidget(m_open, 4, 2);

    // Mode letters 'C', 'F' and 'L' go with the disk, file and path radios; SetMode keeps the
    // radios and m_record.mode in step.
    connect(m_disk, &QRadioButton::clicked, this, [this] { SetMode('C'); });
    connect(m_fileRadio, &QRadioButton::clicked, this, [this] { SetMode('F'); });
    connect(m_pathRadio, &QRadioButton::clicked, this, [this] { SetMode('L'); });
    connect(fileBrowse, &QPushButton::clicked, this, &CSourcegetDlg::ChooseFile);
    connect(folderBrowse, &QPushButton::clicked, this, &CSourcegetDlg::ChooseFolder);
    connect(m_image, &QPushButton::clicked, this, &CSourcegetDlg::OpenCardImage);
    connect(m_open, &QPushButton::clicked, this, &CSourcegetDlg::Apply);
    connect(m_drives, &QComboBox::activated, this, [this] {
        m_disk->setChecked(true);
        SetMode('C');
    });

    // m_scanNeedsPassword starts from the caller's value and is replaced when a check returns with
    // drives asked.
    m_scanNeedsPassword = input.passwordNeeded;
    m_disk->setChecked(true);
    FillDrives(input.recentSource);
    // Another card chosen, or an image added: its own password decides.
    connect(m_drives, &QComboBox::currentIndexChanged, this, [this] { UpdatePasswordBox(); });
    SetMode('C');
    // Cards put in or taken out while the dialog is open show at once.
    connect(&CDiskEvents::Instance(), &CDiskEvents::DrivesChanged, this,
            [this] { FillDrives(Utf8(m_drives->currentData().toString())); });
    m_folder->setText(m_settings.ReadFolderPath());
}

QString CSourcegetDlg::Describe(const DiskEntry& e) {
    return QString::fromStdString(CardDrives::Describe(e));
}

// Rebuilds the list with each root as item data, selects the first entry, then the root in select
// if it is listed. An empty select, or one no longer present, leaves the first selected. Callers
// pass the recent source at construction, the current root after a drive change, or a new image's
// root. Each refill updates the password box and starts a new check.
void CSourcegetDlg::FillDrives(const std::string& select) {
    m_drives->clear();
    for (const DiskEntry& e : CardDrives::Discover())
        m_drives->addItem(Describe(e), DriveRoot(e.letter));
    if (m_drives->count() > 0) m_drives->setCurrentIndex(0);
    if (!select.empty()) {
        const int i = m_drives->findData(QString::fromStdString(select));
        if (i >= 0) m_drives->setCurrentIndex(i);
    }
    UpdatePasswordBox();
    CheckPasswords();
}

void CSourcegetDlg::CheckPasswords() {
    std::vector<std::string> drives;
    for (int i = 0; i < m_drives->count(); ++i)
        drives.push_back(Utf8(m_drives->itemData(i).toString()));
    if (drives.empty()) return;
    // Only one check runs at a time. A refill during a check sets m_checkAgain, and
    // OnSourceCheckEnded then starts another check with the list as it is by then.
    if (m_checking) {
        m_checkAgain = true;
        return;
    }
    // Each check reads the card: the runner asks. While it is busy with a
    // job of the window, the box stays usable.
    if (!facade::StartSourceCheck(drives)) return;
    // m_asked keeps the roots sent, so the answer is matched to them and not to a list refilled
    // since.
    m_checking = true;
    m_asked = std::move(drives);
}

void CSourcegetDlg::Follow(CQtNotifier& route) {
    connect(&route, &CQtNotifier::sourceCheckEnded, this, &CSourcegetDlg::OnSourceCheckEnded);
}

// Returns false and changes nothing when no check of this dialog is running.
bool CSourcegetDlg::OnSourceCheckEnded(const msg::PasswordScan& scan) {
    if (!m_checking) return false;
    m_checking = false;
    // The roots asked become the answered set; OpenDrives lists those that opened without a
    // password.
    m_answered = std::move(m_asked);
    m_openDrives = scan.OpenDrives;
    // Like the recorder's own scan: a card needs a password when none of
    // the listed cards opens without one.
    if (!m_answered.empty()) m_scanNeedsPassword = m_openDrives.empty();
    UpdatePasswordBox();
    // std::exchange clears m_checkAgain and yields its old value, so refills made during the check
    // lead to exactly one new check.
    if (std::exchange(m_checkAgain, false)) CheckPasswords();
    return true;
}

// The password box is disabled only when the last answer covered the drive and listed it as open.
// Example: with answered roots a and b and open root b, a enables the box, b disables it, and a
// root c added since enables it until its own answer arrives. With no drive selected, the scan
// result decides.
void CSourcegetDlg::UpdatePasswordBox() {
    const std::string root = Utf8(m_drives->currentData().toString());
    const auto has = [&root](const std::vector<std::string>& drives) {
        return std::find(drives.begin(), drives.end(), root) != drives.end();
    };
    const bool needed = root.empty() ? m_scanNeedsPassword : !has(m_answered) || !has(m_openDrives);
    m_password->setEnabled(needed);
}

void CSourcegetDlg::SetMode(char mode) {
    m_record.mode = mode;
    m_disk->setChecked(mode == 'C');
    m_fileRadio->setChecked(mode == 'F');
    m_pathRadio->setChecked(mode == 'L');
}

// Only an existing file is taken, but the mode switches to 'F' even when the chooser is cancelled.
void CSourcegetDlg::ChooseFile() {
    const QString path =
        CFileChooser::Choose(this, {FileChooserRequest::OpenFile, LoadText(32798), m_file->text(),
                                    QStringLiteral("Files (*.[aA][vV][iI])")});
    if (!path.isEmpty() && QFileInfo(path).isFile()) m_file->setText(path);
    SetMode('F');
}

// The chosen folder is stored in the settings first, and only on success does the field show it
// with a trailing separator. m_record.folderChosen is set for any chosen folder, whether stored or
// not.
void CSourcegetDlg::ChooseFolder() {
    const QString before = m_settings.ReadFolderPath();
    const QString chosen = CFileChooser::Choose(
        this, {FileChooserRequest::ExistingFolder, LoadText(335), before, QString()});
    if (!chosen.isEmpty()) {
        m_record.folderChosen = true;
        if (m_settings.StoreChosenFolder(chosen)) {
            m_folder->setText(CAppSettings::WithTrailingSeparator(chosen));
        } else {
            CMessageBox::Warn(this, m_settings.WriteFailureText());
        }
    }
    // A folder stored before, or one chosen now, makes PATH the choice.
    if (!before.isEmpty() || !chosen.isEmpty()) SetMode('L');
}

void CSourcegetDlg::OpenCardImage() {
    const QString path = CFileChooser::Choose(
        this, {FileChooserRequest::OpenFile, LoadText(601), QString(),
               LoadText(602) + QStringLiteral(" (*.img *.IMG *.bin *.BIN);;* (*)")});
    if (path.isEmpty()) return;
    DiskTable::Refusal why = DiskTable::Refusal::None;
    const char letter = DiskTable::Instance().RegisterSource(Utf8(path), &why);
    // A letter of 0 means the image was refused, and why holds the reason for the message.
    if (letter == 0) {
        CMessageBox::Warn(this, ImageRefusalText(why));
        return;
    }
    // The refill selects the image's new root and starts a password check that includes it.
    FillDrives(Utf8(DriveRoot(letter)));
    SetMode('C');
}

void CSourcegetDlg::Apply() {
    // File mode is handed on as mode 'L' with the file as the playlist addition. An empty file
    // field restores mode 'F' and keeps the dialog open.
    if (m_record.mode == 'F') {
        m_record.mode = 'L';
        SetMode('L');
        const QString file = m_file->text().trimmed();
        if (file.isEmpty()) {
            SetMode('F');
            return;
        }
        m_record.file = Utf8(file);
        m_record.playListAddition = m_record.file;
    } else if (m_record.mode == 'L') {
        // An empty folder keeps the dialog open without a message.
        const QString folder = m_folder->text().trimmed();
        if (folder.isEmpty()) return;
        m_record.folder = Utf8(folder);
        m_record.playListAddition = m_record.folder;
    } else if (!ApplyCard()) {
        return;
    }
    accept();
}

bool CSourcegetDlg::ApplyCard() {
    // Refuses only when no drive is selected. A selected drive that is missing from the disk table
    // or not present is still accepted, with the password but no card URL, device path or recent
    // source.
    if (m_drives->currentIndex() < 0) {
        CMessageBox::Show(
            this, {QMessageBox::Information, windowTitle(), LoadText(304), QMessageBox::Ok});
        return false;
    }
    m_record.recentSources.clear();
    m_record.password = Utf8(m_password->text());
    const QString root = m_drives->currentData().toString();
    // The drive letter is the root's first character, or 0 for an empty root.
    const auto entry = DiskTable::Instance().FindByLetter(root.isEmpty() ? 0 : root[0].toLatin1());
    // The disk table stands for the storage driver's device-number query:
    // no raw access is needed just to learn the disk number.
    if (entry && entry->present) {
        m_record.cardUrl = "car2://" + std::to_string(entry->diskNumber);
        m_record.devicePath = entry->volumePath;
        m_record.recentSources.push_back(Utf8(root));
    }
    return true;
}

// Cancelling still records the selected root as the only recent source; the other fields of
// m_record stay as they were.
void CSourcegetDlg::reject() {
    const QString root = m_drives->currentData().toString();
    m_record.recentSources.clear();
    if (!root.isEmpty()) m_record.recentSources.push_back(Utf8(root));
    QDialog::reject();
}

// Closing the window is turned into reject, so it records the drive exactly as cancelling does.
void CSourcegetDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

}  // namespace zr::app
