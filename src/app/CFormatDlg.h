#pragma once
// The toolbox: card maintenance (format, remove format, firmware upload,
// password, speed test) and three settings of the main window (map service,
// language, the card's time zone shown). Every card operation (format, remove
// format, speed test, firmware upload, password change and the check of which
// drives open without a password) runs as a job of the current controller:
// the dialog starts one and follows it through the messages the window hands
// on (progress and each operation's end), so the UI thread never waits for
// the card.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "app/CQtNotifier.h"
#include "engine/UiMessages.h"
#include "storage/CardResultMessage.h"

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
        // Whether a job of the main window (a backup, a delete...) runs: the
        // card must then not be rewritten.
        std::function<bool()> windowJobRunning;
        // Start formatting `recentSource` as soon as the dialog shows, without
        // asking again (the window has asked).
        bool formatAtOnce = false;
    };

    // The card job the dialog is following.
    enum class Tool {
        None,
        Format,
        RemoveFormat,
        SpeedTest,
        Firmware,
        Password,
        PasswordScan,
        TimeZone
    };

    CFormatDlg(const Input& input, CAppSettings& settings, QWidget* parent = nullptr);
    ~CFormatDlg() override;

    // The backup-folder chooser (also the main window's Save). Returns
    // whether a folder was chosen (m_folderChosen).
    static bool ChooseBackupFolder(QWidget* parent, CAppSettings& settings);
    // "%s GMT +%d" / "%s GMT %d" with text 134; "" for 0.
    static QString TimeZoneText(int zone);

    // Actions of the buttons.
    void FormatCard();
    // Formats the selected card without asking (see Input::formatAtOnce).
    void FormatAgain();
    void RemoveFormat();
    void UploadFirmware();
    void SetPassword();
    void ApplyMap();
    void ApplyLanguage();
    void SpeedTest();
    // Re-reads every text of the current language.
    void Retranslate();

    // Reads the time zone the selected card holds (a job; after the job
    // that runs, if any), shown in the dialog's time-zone line when it ends.
    void ReadCardTimeZone();

    // Takes the toolbox jobs' messages of `route` while the dialog lives.
    void Follow(CQtNotifier& route);
    // The toolbox jobs' messages. True when it was the dialog's (a job of it
    // runs): progress moves the bar, an end shows the result and makes the
    // dialog usable again (or closes it after a rewrite).
    bool OnToolProgress(int percent);
    bool OnToolEnded(const msg::ToolResult& result);
    bool OnSpeedTestEnded(const msg::SpeedTestResult& result);
    bool OnFirmwareEnded(const msg::ToolResult& result);
    bool OnPasswordChanged(const msg::ToolResult& result);
    bool OnPasswordScanEnded(const msg::PasswordScan& scan);
    bool OnTimeZoneRead(const msg::CardTimeZoneReport& report);

    bool JobRunning() const { return m_running != Tool::None; }
    // Whether a job that changes the card runs: the dialog stays open.
    bool HoldsTheCard() const;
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
    // Format or remove format is about to start: the window lets go of the
    // card (playback stopped, source closed) before it is rewritten.
    void cardRewriteStarting();
    // Format or remove format ended: the window closes the source,
    // resets itself and refreshes its drive list.
    void cardRewritten();
    void progressChanged(int percent);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    // True (after saying so) when a job of the main window holds the card.
    bool RefusedForWindowJob();
    void FillDrives(const std::string& select);
    void FindPasswordCard();
    void FillLanguages();
    bool WriteCheck();
    void SetMaintenanceEnabled(bool on);
    // Format (after the question 308 when `ask`).
    void StartFormat(bool ask);
    void StartRewrite(Tool tool, const std::string& drive);
    void OnRewriteEnded(const msg::ToolResult& result);
    void OnSpeedEnded(const msg::SpeedTestResult& result);
    // A card operation's result: its text (the drive hint for 314), with the
    // icon of a success, a warning or an error.
    void ShowCardResult(const CardResultMessage& message, bool succeeded, const std::string& drive,
                        const std::string& reason = std::string());
    static QString WithReason(const QString& text, const std::string& reason);
    // The dialog follows a card operation of the runner until its end.
    void StartFollowing(Tool tool, const std::string& drive);
    void StopFollowing();

    CAppSettings& m_settings;
    Input m_input;
    bool m_noPasswordCard = false;
    bool m_newPasswordEmpty = false;  // the password being set clears it
    bool m_formatAfterScan = false;   // Input::formatAtOnce while the scan runs
    bool m_timeZoneAfterJob = false;  // the selected card's zone is read next
    Tool m_running = Tool::None;      // UI thread only
    std::string m_jobDrive;           // the drive of the running job
    QString m_speedResult;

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
