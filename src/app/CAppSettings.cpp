/*
 * Reads and writes the INI settings through one IniFile member. Missing or unusable values become
 * defaults, and the start-up read writes corrections back to the file. At start-up the order is
 * LoadLanguageSetting, then ReadWindowSettings; at exit, WriteWindowSettings stores the window's
 * state. Backup and snapshot code asks GetFolderPath for a folder, which may hand control to a
 * caller-supplied chooser and then re-read the file. The write helpers return IniFile's success,
 * so callers combine results with "&&" and still try every write.
 */
#include "app/CAppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "app/LoadText.h"
#include "container/GSensorEvents.h"
#include "platform/Trace.h"
#include "platform/XdgDirs.h"

namespace zr::app {

namespace {

// Section and key names in the INI file; kNull is the stored text meaning no chosen language.
const QString kSystem = QStringLiteral("System");
const QString kLanguageId = QStringLiteral("LanguageID");
const QString kGoogleMap = QStringLiteral("GoogleMap");
const QString kGSensor = QStringLiteral("GSensor");
const QString kEnable = QStringLiteral("Enable");
const QString kSelect = QStringLiteral("Select");
const QString kShowInfo = QStringLiteral("ShowInfo");
const QString kFolderPath = QStringLiteral("FolderPath");
const QString kPath = QStringLiteral("Path");
const QString kNull = QStringLiteral("NULL");

// Flags are stored as the text "1" or "0".
QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// An empty path never counts as a folder, so QFileInfo is not asked about it.
bool IsFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

CAppSettings::CAppSettings() : CAppSettings(DefaultFilePath()) {}

CAppSettings::CAppSettings(QString filePath) : m_file(std::move(filePath)) {}

QString CAppSettings::DefaultFilePath() {
    // The program's own folder is not writable on Linux; the user's config
    // folder takes its place.
    return QString::fromLocal8Bit(XdgDirs::AppFolder(XdgKind::Config)) +
           QStringLiteral("/Default_Folder.ini");
}

int CAppSettings::LoadLanguageSetting() {
    // A missing key reads as "NULL", so it takes the same default branch as an explicit "NULL".
    const QString text = m_file.Read(kSystem, kLanguageId, kNull).trimmed();
    bool ok = false;
    const int stored = text.toInt(&ok);
    // "NULL", an empty text or anything that is no language id means the
    // user's own language.
    const bool usable = text != kNull && ok && stored > 0 && stored <= 0xFFFF;
    const int languageId = usable ? stored : DefaultLanguage();
    // Whichever branch picked the id, it becomes the current language before returning.
    SetLanguage(languageId);
    return languageId;
}

// An empty value stores the build default, "1" means on, and any other text counts as off and is
// rewritten as "0". *writeOk can only go from true to false here, so one failure across several
// calls stays reported.
bool CAppSettings::ReadEnable(const QString& section, bool byDefault, bool* enable, bool* writeOk) {
    const QString text = m_file.Read(section, kEnable);
    if (text.isEmpty()) {
        *enable = byDefault;
        *writeOk = m_file.Write(section, kEnable, Flag(byDefault)) && *writeOk;
    } else if (text == QLatin1String("1")) {
        *enable = true;
    } else {
        *enable = false;
        *writeOk = m_file.Write(section, kEnable, Flag(false)) && *writeOk;
    }
    return *enable;
}

bool CAppSettings::ReadWindowSettings(const Defaults& defaults, WindowSettings* settings) {
    // Without the map feature, settings keeps its incoming values; the result is true because
    // nothing was written.
    if (!defaults.mapFeature) return true;
    bool writeOk = true;
    ReadEnable(kGoogleMap, defaults.mapEnabled, &settings->mapEnable, &writeOk);
    // The current mapSelect is passed in, so a missing or odd stored value keeps it.
    settings->mapSelect = ReadMapSelect(settings->mapSelect);
    settings->showInfo = ReadShowInfo();
    ReadEnable(kGSensor, defaults.gsensorEnabled, &settings->gsensorEnable, &writeOk);
    QString folder = ReadFolderPath();
    // A stored path that no longer names a folder is cleared in the file as well as in settings;
    // an empty path is left alone without a write.
    if (!folder.isEmpty() && !IsFolder(folder)) {
        folder.clear();
        writeOk = WriteFolderPath(folder) && writeOk;
    }
    settings->folderPath = folder;
    return writeOk;
}

bool CAppSettings::WriteWindowSettings(const ExitState& state) {
    bool ok = WriteMapEnable(state.mapOpen);
    // Other mapSelect values are not written, so the file keeps its previous Select.
    if (state.mapSelect == 0 || state.mapSelect == 1)
        ok = m_file.Write(kGoogleMap, kSelect, QString::number(state.mapSelect)) && ok;
    // Each write runs before the "&&" with ok, so an earlier failure does not skip the later
    // writes.
    ok = WriteGSensorEnable(state.gsensorOpen) && ok;
    ok = m_file.Write(kSystem, kLanguageId, QString::number(CurrentLanguage())) && ok;
    return ok;
}

bool CAppSettings::WriteMapEnable(bool enable) {
    return m_file.Write(kGoogleMap, kEnable, Flag(enable));
}

bool CAppSettings::WriteGSensorEnable(bool enable) {
    return m_file.Write(kGSensor, kEnable, Flag(enable));
}

bool CAppSettings::WriteShowInfo(bool show) {
    return m_file.Write(kGoogleMap, kShowInfo, Flag(show));
}

int CAppSettings::ReadShowInfo() const {
    // A missing or unreadable value gives the default 0 passed to ReadInt.
    return m_file.ReadInt(kGoogleMap, kShowInfo, 0);
}

CAppSettings::TileSource CAppSettings::DefaultTileSource() {
    return {QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"),
            QStringLiteral("&copy; <a href=\"https://www.openstreetmap.org/copyright\">"
                           "OpenStreetMap</a> contributors")};
}

CAppSettings::TileSource CAppSettings::ReadTileSource(bool china) const {
    // The China map reads keys with the "China" prefix, such as ChinaTileUrl; the plain map reads
    // TileUrl.
    const QString prefix = china ? QStringLiteral("China") : QString();
    TileSource source = DefaultTileSource();
    const QString url = m_file.Read(kGoogleMap, prefix + QStringLiteral("TileUrl")).trimmed();
    if (!url.isEmpty()) {
        source.url = url;
        // Another server's tiles are not OpenStreetMap's: no credit unless set.
        source.attribution.clear();
    }
    // A stored attribution wins in both cases, including over the OpenStreetMap credit when no URL
    // is set.
    const QString credit = m_file.Read(kGoogleMap, prefix + QStringLiteral("TileAttribution"));
    if (!credit.isEmpty()) source.attribution = credit;
    return source;
}

int CAppSettings::ReadMapSelect(int current) const {
    const QString text = m_file.Read(kGoogleMap, kSelect);
    // Only the exact texts "0" and "1" are accepted; " 1" or "2" keep current.
    if (text == QLatin1String("0")) return 0;
    if (text == QLatin1String("1")) return 1;
    return current;
}

double CAppSettings::ReadHarshThreshold() const {
    bool ok = false;
    // For example, "0.8" gives 0.8, while "", "abc", "0" or "-1" give kDefaultHarshThresholdG.
    const double g =
        m_file.Read(kGSensor, QStringLiteral("HarshThreshold")).trimmed().toDouble(&ok);
    // NaN and infinity are no thresholds either.
    return ok && g > 0 && std::isfinite(g) ? g : kDefaultHarshThresholdG;
}

QString CAppSettings::ReadFolderPath() const {
    return m_file.Read(kFolderPath, kPath);
}

bool CAppSettings::WriteFolderPath(const QString& path) {
    return m_file.Write(kFolderPath, kPath, path);
}

// For example, "/media/card" becomes "/media/card/", while an empty string stays empty.
QString CAppSettings::WithTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

bool CAppSettings::StoreChosenFolder(const QString& folder) {
    // Windows also marked the file hidden here; a file under ~/.config is
    // out of sight already, so there is nothing to mark.
    return WriteFolderPath(WithTrailingSeparator(folder));
}

// The user is asked at most once. After askUser, the folder is read from the file again, because
// the chooser stores its choice there rather than returning it. *path gets the folder even when
// the result is not Usable. A usable folder is written back, which surfaces a missing file or a
// failing write before a job uses the folder.
CAppSettings::FolderPathResult CAppSettings::GetFolderPath(QString* path,
                                                           const std::function<void()>& askUser) {
    QString folder = ReadFolderPath();
    if (!IsFolder(folder)) {
        // A null askUser skips asking, and the second read sees the same value.
        if (askUser) askUser();
        folder = ReadFolderPath();
    }
    *path = folder;
    // A folder deleted since it was chosen cannot take a backup either.
    if (!IsFolder(folder)) return FolderPathResult::NotSelected;
    // This check runs only after a folder passed the test, so NotSelected takes precedence over
    // NoSettingsFile.
    if (!m_file.Exists()) {
        ZR_TRACE("Get_FolderPath() failure GetFileAttributes(APPath) == -1");
        return FolderPathResult::NoSettingsFile;
    }
    if (!WriteFolderPath(folder)) return FolderPathResult::WriteFailed;
    return FolderPathResult::Usable;
}

// Text 310, then the settings file path on its own line with native separators.
QString CAppSettings::WriteFailureText() const {
    return LoadText(310) + QStringLiteral("\n") + QDir::toNativeSeparators(FilePath());
}

}  // namespace zr::app
