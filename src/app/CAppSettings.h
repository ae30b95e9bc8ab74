#pragma once
// The application's few persistent settings, kept in "Default_Folder.ini"
// under $XDG_CONFIG_HOME/zurizo/ (~/.config/zurizo/ when that is not set):
//
//   [System]     LanguageID  decimal language id, "NULL" = the user's language
//   [GoogleMap]  Enable      "1" map window open at start
//                Select      map provider "0" or "1"
//                ShowInfo    GPS information panel flag
//                TileUrl, TileAttribution            map tiles and their credit
//                ChinaTileUrl, ChinaTileAttribution  the same for the China map
//                                                    (tiles drawn in GCJ-02)
//   [GSensor]    Enable      "1" G-sensor window open at start
//                HarshThreshold  g above the resting level that marks harsh
//                            braking or an impact on the graph (default 0.5)
//   [FolderPath] Path        folder for backups and snapshots, ending in "/"
//
// Reads never fail: a missing file or key gives the default. Every write
// reports failure to the caller, which shows text 310 ("Setting failed. ...").
// The file is re-read on every call, so several holders stay in step.
#include <QString>
#include <functional>

#include "app/IniFile.h"
#include "app/SkinTable.h"

namespace zr::app {

class CAppSettings {
  public:
    // The build's defaults from the skin table that the window settings need.
    struct Defaults {
        bool mapFeature = true;      // first byte: map feature present
        bool mapEnabled = true;      // second byte: map window open by default
        bool gsensorEnabled = true;  // fourth byte: G-sensor window open by default

        static Defaults FromSkin(const SkinTable& skin) {
            return {skin.mapPresent == 1, skin.mapEnabledByDefault == 1,
                    skin.gsensorEnabledByDefault == 1};
        }
    };

    // What the main window keeps of the settings.
    struct WindowSettings {
        bool mapEnable = false;
        int mapSelect = 0;  // a stored value other than "0"/"1" leaves this as it is
        int showInfo = 0;
        bool gsensorEnable = false;
        QString folderPath;
    };

    // The main window's state at exit.
    struct ExitState {
        bool mapOpen = false;
        int mapSelect = 0;
        bool gsensorOpen = false;
    };

    enum class FolderPathResult {
        Usable,          // a usable folder is stored (and was written back)
        NotSelected,     // the user chose none: text 327
        NoSettingsFile,  // the settings file does not exist: text 328
        WriteFailed,     // the folder could not be written back: text 310
    };

    CAppSettings();  // the file at DefaultFilePath()
    explicit CAppSettings(QString filePath);

    static QString DefaultFilePath();
    const QString& FilePath() const { return m_file.Path(); }
    // Warning 310 for a failed write, naming this settings file.
    QString WriteFailureText() const;
    bool FileExists() const { return m_file.Exists(); }

    // Reads System/LanguageID ("NULL", a missing, empty or unusable value:
    // the user's default language) and makes it the current language.
    int LoadLanguageSetting();

    // The start-up read of GoogleMap, GSensor and FolderPath into `settings`,
    // writing defaults and corrections back. Nothing is read when the build
    // has no map feature. False when a write-back failed.
    bool ReadWindowSettings(const Defaults& defaults, WindowSettings* settings);

    // The exit write: GoogleMap/Enable, GoogleMap/Select (only 0 or 1),
    // GSensor/Enable and System/LanguageID (the current language), in this
    // order; all are tried.
    // False when any of them failed.
    bool WriteWindowSettings(const ExitState& state);

    bool WriteMapEnable(bool enable);
    bool WriteGSensorEnable(bool enable);
    bool WriteShowInfo(bool show);
    int ReadShowInfo() const;
    // The map's tile address template ({z}, {x}, {y}, optionally {s}) and
    // its attribution; OpenStreetMap's standard tiles when not set.
    struct TileSource {
        QString url;
        QString attribution;
    };
    static TileSource DefaultTileSource();
    TileSource ReadTileSource(bool china) const;
    int ReadMapSelect(int current) const;
    // GSensor/HarshThreshold; a missing, unreadable or non-positive value
    // gives the default 0.5.
    double ReadHarshThreshold() const;

    QString ReadFolderPath() const;
    bool WriteFolderPath(const QString& path);
    // Stores a folder chosen in a folder browser, ending in "/".
    bool StoreChosenFolder(const QString& folder);
    static QString WithTrailingSeparator(const QString& folder);

    // Get_FolderPath: the stored folder in `path` when it is usable.
    // When none is stored or it names no existing folder, `askUser` runs
    // (the window shows text 326 and the folder chooser, which stores the
    // choice) and the folder is read again; a folder that still does not
    // exist counts as none chosen.
    FolderPathResult GetFolderPath(QString* path, const std::function<void()>& askUser);

  private:
    bool ReadEnable(const QString& section, bool byDefault, bool* enable, bool* writeOk);

    IniFile m_file;
};

}  // namespace zr::app
