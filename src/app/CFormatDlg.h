#pragma once
// The toolbox: card maintenance (format, remove format, firmware upload,
// password, speed test) and three settings of the main window (map service,
// language, the card's time zone shown). Format, remove format and the speed
// test run off the UI thread and report progress back to it.
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zr::app {

class CAppSettings;

class CFormatDlg : public QDialog {
    Q_OBJECT
  public:
    struct Input {
        std::string recentSource;  // the window's first recent source ("E:")
        int mapService = 0;        // 0 Google Map, 1 China Map
        int cardTimeZone = 0;      // the window's card time zone (signed byte)
    };

    // End messages of the workers (as the toolbox receives them).
    static constexpr int kFormatEnded = 9024;
    static constexpr int kSpeedTestEnded = 9026;

    CFormatDlg(const Input& input, CAppSettings& settings, QWidget* parent = nullptr);
    ~CFormatDlg() override;

    // The silent password check of the main window.
    static bool CheckPasswordFor(const std::string& drive, const std::string& password);
    // The backup-folder chooser (also the main window's Save). Returns
    // whether a folder was chosen (m_folderChosen).
    static bool ChooseBackupFolder(QWidget* parent, CAppSettings& settings);
    // "%s GMT +%d" / "%s GMT %d" with text 134; "" for 0.
    static QString TimeZoneText(int zone);

    // Actions of the buttons.
    void FormatCard();
    void RemoveFormat();
    void UploadFirmware();
    void SetPassword();
    void ApplyMap();
    void ApplyLanguage();
    void SpeedTest();
    // Re-reads every text of the current language.
    void Retranslate();

    bool WorkerRunning() const { return m_workerRunning; }
    bool NoPasswordCard() const { return m_noPasswordCard; }
    QString SelectedDrive() const;

    QComboBox* DriveList() const { return m_drives; }
    QPushButton* FormatButton() const { return m_format; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* FirmwareButton() const { return m_firmware; }
    QPushButton* PasswordButton() const { return m_setPassword; }
    QPushButton* SpeedButton() const { return m_speed; }
    QPushButton* AboutButton() const { return m_about; }
    QLineEdit* OldPassword() const { return m_old; }
    QLineEdit* NewPassword() const { return m_new; }
    QLineEdit* ConfirmPassword() const { return m_confirm; }
    QComboBox* MapList() const { return m_map; }
    QComboBox* LanguageList() const { return m_language; }
    QLabel* TimeZoneLabel() const { return m_timeZone; }
    QProgressBar* Progress() const { return m_progress; }
    QString SpeedResult() const { return m_speedResult; }

  signals:
    void mapServiceChosen(int service);
    // The language changed: every window re-reads its texts, the grid refills.
    void languageChanged();
    void aboutRequested();
    // Format or remove format ended (9024): the window closes the source,
    // resets itself and refreshes its drive list.
    void cardRewritten();
    void progressChanged(int percent);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void FillDrives(const std::string& select);
    void FindPasswordCard();
    void FillLanguages();
    bool WriteCheck();
    void SetMaintenanceEnabled(bool on);
    void RunFormatWorker(bool format, const std::string& drive);
    void OnFormatEnded(bool format, bool ok, int32_t code);
    void OnSpeedEnded(int32_t result, double readKBs, double writeKBs);
    void ShowPasswordResult(int32_t result, const std::string& drive);
    void ShowFirmwareResult(int32_t result, const std::string& drive);

    CAppSettings& m_settings;
    Input m_input;
    bool m_noPasswordCard = false;
    std::atomic<bool> m_workerRunning{false};
    QString m_speedResult;
    std::thread m_worker;

    QGroupBox* m_cardGroup = nullptr;
    QComboBox* m_drives = nullptr;
    QPushButton* m_format = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_firmware = nullptr;
    QGroupBox* m_passwordGroup = nullptr;
    QLabel* m_oldLabel = nullptr;
    QLabel* m_newLabel = nullptr;
    QLabel* m_confirmLabel = nullptr;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
    QPushButton* m_setPassword = nullptr;
    QGroupBox* m_mapGroup = nullptr;
    QComboBox* m_map = nullptr;
    QPushButton* m_mapApply = nullptr;
    QGroupBox* m_speedGroup = nullptr;
    QPushButton* m_speed = nullptr;
    QGroupBox* m_languageGroup = nullptr;
    QComboBox* m_language = nullptr;
    QPushButton* m_languageApply = nullptr;
    QLabel* m_timeZone = nullptr;
    QPushButton* m_about = nullptr;
    QProgressBar* m_progress = nullptr;
};

}  // namespace zr::app
