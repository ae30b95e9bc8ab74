#pragma once
// The source selection dialog: a card (DISK: a removable card reader or an
// opened card image), one recording file (FILE) or a folder (PATH). It hands
// back a source record; the main window opens the source afterwards.
#include <QDialog>
#include <string>
#include <vector>

#include "platform/DiskTable.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zr::msg {
struct PasswordScan;
}

namespace zr::app {

class CAppSettings;
class CQtNotifier;

// What the dialog hands back to the main window.
struct SourceRecord {
    char mode = 'C';         // 'C' card; 'L' list (a chosen file or folder)
    std::string cardUrl;     // "car2://N"; empty when no card source was set
    std::string devicePath;  // the card's volume
    std::string password;
    std::string file;
    std::string folder;
    // Drive roots ("E:"): the chosen one first; the dialog preselects it next time.
    std::vector<std::string> recentSources;
    // The path the window appends to its play list ('L'), empty for a card.
    std::string playListAddition;
    bool folderChosen = false;  // PATH "..." stored a new default folder
};

class CSourcegetDlg : public QDialog {
    Q_OBJECT
  public:
    struct Input {
        bool passwordNeeded = false;
        std::string recentSource;  // the window's first recent source, "" for none
    };

    CSourcegetDlg(const Input& input, CAppSettings& settings, QWidget* parent = nullptr);

    // A drive of CardDrives::Discover() as the lists show it: "/dev/sdb  7.4 GiB  Model" or
    // "card.img  8.0 GiB".
    static QString Describe(const DiskEntry& entry);

    // Takes the end of the dialog's password check from `route` while the
    // dialog lives.
    void Follow(CQtNotifier& route);
    // The check of which listed cards open without a password (a job of the
    // runner, started whenever the list is filled) ended: the password box
    // follows its answer. True when it was the dialog's check.
    bool OnSourceCheckEnded(const msg::PasswordScan& scan);
    bool CheckingPasswords() const { return m_checking; }
    // Whether the listed cards refuse the empty password and none accepts it
    // (the window's m_passwordNeeded): the input's value until a check has
    // answered for at least one card.
    bool PasswordNeeded() const { return m_scanNeedsPassword; }

    const SourceRecord& Record() const { return m_record; }
    char Mode() const { return m_record.mode; }

    // The actions behind the controls (also what the tests drive).
    void ChooseFile();
    void ChooseFolder();
    // Asks for an image file and adds it to the DISK list, selected.
    void OpenCardImage();
    void Apply();

    QComboBox* DriveList() const { return m_drives; }
    QLineEdit* PasswordBox() const { return m_password; }
    QLineEdit* FileBox() const { return m_file; }
    QLineEdit* FolderBox() const { return m_folder; }
    QRadioButton* DiskRadio() const { return m_disk; }
    QRadioButton* FileRadio() const { return m_fileRadio; }
    QRadioButton* PathRadio() const { return m_pathRadio; }
    QPushButton* OpenButton() const { return m_open; }
    QPushButton* ImageButton() const { return m_image; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void FillDrives(const std::string& select);
    // The password box is usable when the chosen card refuses the empty
    // password or has not answered yet (with no card listed: when the
    // window's last check found one).
    void UpdatePasswordBox();
    // Starts the check of the listed cards (after the one that runs).
    void CheckPasswords();
    void SetMode(char mode);
    bool ApplyCard();

    CAppSettings& m_settings;
    SourceRecord m_record;
    bool m_scanNeedsPassword = false;
    bool m_checking = false;
    bool m_checkAgain = false;
    std::vector<std::string> m_asked;       // the drives of the check that runs
    std::vector<std::string> m_answered;    // the drives of the last check that ended
    std::vector<std::string> m_openDrives;  // of them, those without a password
    QRadioButton* m_disk = nullptr;
    QRadioButton* m_fileRadio = nullptr;
    QRadioButton* m_pathRadio = nullptr;
    QComboBox* m_drives = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_file = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_image = nullptr;
};

}  // namespace zr::app
