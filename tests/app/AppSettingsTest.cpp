// The settings file: where it lives, what start-up reads and writes back,
// what exit writes, the backup folder, failed writes, and that it stays a
// plain file a user can edit.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/CAppSettings.h"
#include "app/LoadText.h"

using namespace zr::app;
using Defaults = CAppSettings::Defaults;
using Result = CAppSettings::FolderPathResult;

namespace {

// Returns an empty array when the file cannot be opened, so a comparison with expected content
// also fails when the file was never created.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first. A failed QVERIFY or QCOMPARE here returns only from this
// helper; the failure is recorded and the calling test goes on.
void WriteAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

}  // namespace

// Each test runs against its own temporary config folder, so the real settings file is neither
// read nor written.
class AppSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // Replacing the unique_ptr deletes the previous test's temporary folder along with
        // everything written into it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // qgetenv gives a null QByteArray for an unset variable, which cleanup uses to tell unset
        // from empty.
        m_home = qgetenv("HOME");
        m_xdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (m_dir->path() + "/config").toUtf8());
        // The path the settings class must derive from the XDG_CONFIG_HOME set above.
        m_ini = m_dir->path() + "/config/zurizo/Default_Folder.ini";
        SetLanguage(kEnglish);
    }

    void cleanup() {
        qputenv("HOME", m_home);
        // A variable that was unset before the test is unset again rather than left empty.
        if (m_xdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_xdg);
        // The text-table root and the language are reset because languageIdValues points them at
        // its own temporary tables.
        SetTextTableRoot(QStringLiteral(":/lang"));
        SetLanguage(kEnglish);
    }

    void fileLivesInTheXdgConfigFolder() {
        // The static path and the path of a default-constructed object must agree.
        QCOMPARE(CAppSettings::DefaultFilePath(), m_ini);
        QCOMPARE(CAppSettings().FilePath(), m_ini);
        qputenv("HOME", m_dir->path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        // With XDG_CONFIG_HOME unset, empty or relative ("relative/config"), the path falls back
        // to HOME plus "/.config".
        QCOMPARE(CAppSettings::DefaultFilePath(),
                 m_dir->path() + "/.config/zurizo/Default_Folder.ini");
        qputenv("XDG_CONFIG_HOME", "");
        QCOMPARE(CAppSettings::DefaultFilePath(),
                 m_dir->path() + "/.config/zurizo/Default_Folder.ini");
        qputenv("XDG_CONFIG_HOME", "relative/config");
        QCOMPARE(CAppSettings::DefaultFilePath(),
                 m_dir->path() + "/.config/zurizo/Default_Folder.ini");
    }

    // No file: the user's language, the windows as the build says, and the
    // file created with the two Enable keys.
    void missingFileGivesDefaultsAndIsCreated_data() {
        QTest::addColumn<bool>("mapDefault");
        QTest::addColumn<bool>("gsensorDefault");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("both on") << true << true
                                 << QByteArray("[GoogleMap]\nEnable=1\n[GSensor]\nEnable=1\n");
        QTest::newRow("both off") << false << false
                                  << QByteArray("[GoogleMap]\nEnable=0\n[GSensor]\nEnable=0\n");
        QTest::newRow("map only") << true << false
                                  << QByteArray("[GoogleMap]\nEnable=1\n[GSensor]\nEnable=0\n");
    }
    void missingFileGivesDefaultsAndIsCreated() {
        QFETCH(bool, mapDefault);
        QFETCH(bool, gsensorDefault);
        QFETCH(QByteArray, written);
        CAppSettings settings;
        // The current language is set to a value other than the default, so the comparison below
        // shows that LoadLanguageSetting replaced it.
        SetLanguage(1049);
        QCOMPARE(settings.LoadLanguageSetting(), DefaultLanguage());
        QCOMPARE(CurrentLanguage(), DefaultLanguage());
        QVERIFY(!settings.FileExists());  // reading alone writes nothing

        CAppSettings::WindowSettings window;
        // A value already in the struct is cleared when the file stores no folder.
        window.folderPath = "stale";
        // The defaults are braced in their declaration order; here the map feature is on, and the
        // two Enable defaults come from the row.
        QVERIFY(settings.ReadWindowSettings({true, mapDefault, gsensorDefault}, &window));
        QCOMPARE(window.mapEnable, mapDefault);
        QCOMPARE(window.gsensorEnable, gsensorDefault);
        QCOMPARE(window.mapSelect, 0);
        QCOMPARE(window.showInfo, 0);
        QCOMPARE(window.folderPath, QString());
        // The created file holds only the two Enable keys, each set from the defaults; Select and
        // ShowInfo are not written.
        QCOMPARE(ReadAll(m_ini), written);
    }

    void defaultsComeFromTheSkinTable() {
        SkinTable skin = kSkinTable;
        // The unchanged skin table gives all three flags true.
        auto defaults = Defaults::FromSkin(skin);
        QVERIFY(defaults.mapFeature && defaults.mapEnabled && defaults.gsensorEnabled);
        skin.mapPresent = 0;
        skin.mapEnabledByDefault = 2;
        skin.gsensorEnabledByDefault = 0;
        skin.gsensorButtonPresent = 1;
        // With these four fields changed together, all three defaults come out false, even though
        // the G-sensor button is present.
        defaults = Defaults::FromSkin(skin);
        QVERIFY(!defaults.mapFeature && !defaults.mapEnabled && !defaults.gsensorEnabled);
    }

    void withoutMapFeatureNothingIsReadOrWritten() {
        WriteAll(m_ini, "[GoogleMap]\nEnable=1\nSelect=1\n[GSensor]\nEnable=1\n");
        CAppSettings settings;
        CAppSettings::WindowSettings window;
        // Without the map feature, both Enable flags read false although the file says 1,
        // mapSelect keeps its 0, and the file is left byte for byte as it was.
        QVERIFY(settings.ReadWindowSettings({false, true, true}, &window));
        QVERIFY(!window.mapEnable);
        QVERIFY(!window.gsensorEnable);
        QCOMPARE(window.mapSelect, 0);
        QCOMPARE(ReadAll(m_ini),
                 QByteArray("[GoogleMap]\nEnable=1\nSelect=1\n[GSensor]\nEnable=1\n"));
    }

    // Enable: empty -> the build's default, written back; "1" -> on; anything
    // else -> off, and "0" written back.
    void enableValues_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("buildDefault");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("1") << QByteArray("Enable=1") << false << true << QByteArray("Enable=1");
        QTest::newRow("0") << QByteArray("Enable=0") << true << false << QByteArray("Enable=0");
        QTest::newRow("yes") << QByteArray("Enable=yes") << true << false << QByteArray("Enable=0");
        QTest::newRow("2") << QByteArray("Enable=2") << true << false << QByteArray("Enable=0");
        QTest::newRow("empty, default on")
            << QByteArray("Enable=") << true << true << QByteArray("Enable=1");
        QTest::newRow("empty, default off")
            << QByteArray("Enable=") << false << false << QByteArray("Enable=0");
        // Blanks around the name and the value are ignored when reading; the value already reads
        // as 1, so the line is not rewritten and keeps its blanks.
        QTest::newRow("spaces") << QByteArray("Enable = 1 ") << false << true
                                << QByteArray("Enable = 1 ");
    }
    void enableValues() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, buildDefault);
        QFETCH(bool, enabled);
        QFETCH(QByteArray, after);
        // The same line goes under both sections, so one row checks the map flag and the G-sensor
        // flag together.
        WriteAll(m_ini, "[GoogleMap]\n" + stored + "\n[GSensor]\n" + stored + "\n");
        CAppSettings settings;
        CAppSettings::WindowSettings window;
        QVERIFY(settings.ReadWindowSettings({true, buildDefault, buildDefault}, &window));
        QCOMPARE(window.mapEnable, enabled);
        QCOMPARE(window.gsensorEnable, enabled);
        QCOMPARE(ReadAll(m_ini), "[GoogleMap]\n" + after + "\n[GSensor]\n" + after + "\n");
    }

    void selectAndShowInfo_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("select");
        QTest::addColumn<int>("showInfo");
        QTest::newRow("select 0") << QByteArray("Select=0") << 0 << 0;
        QTest::newRow("select 1") << QByteArray("Select=1") << 1 << 0;
        // Only Select 0 or 1 replaces the window's provider; 2, or no Select line at all, leaves
        // the 7 set below.
        QTest::newRow("select 2 keeps") << QByteArray("Select=2") << 7 << 0;
        QTest::newRow("select missing keeps") << QByteArray("") << 7 << 0;
        QTest::newRow("show info 1") << QByteArray("ShowInfo=1") << 7 << 1;
        // ShowInfo reads its leading integer: "12x" gives 12, "-1" gives -1, and "abc" or no key
        // gives 0.
        QTest::newRow("show info 12x") << QByteArray("ShowInfo=12x") << 7 << 12;
        QTest::newRow("show info text") << QByteArray("ShowInfo=abc") << 7 << 0;
        QTest::newRow("show info -1") << QByteArray("ShowInfo=-1") << 7 << -1;
    }
    void selectAndShowInfo() {
        QFETCH(QByteArray, lines);
        QFETCH(int, select);
        QFETCH(int, showInfo);
        WriteAll(m_ini, "[GoogleMap]\nEnable=0\n" + lines + "\n[GSensor]\nEnable=0\n");
        CAppSettings settings;
        CAppSettings::WindowSettings window;
        window.mapSelect = 7;  // the window's current provider
        QVERIFY(settings.ReadWindowSettings({true, true, true}, &window));
        QCOMPARE(window.mapSelect, select);
        QCOMPARE(window.showInfo, showInfo);
        // ReadShowInfo must give the same value that ReadWindowSettings put in the struct.
        QCOMPARE(settings.ReadShowInfo(), showInfo);
    }

    void deletedFolderIsEmptiedAtStart() {
        const QString folder = m_dir->path() + "/backups/";
        QVERIFY(QDir().mkpath(folder));
        const QByteArray content =
            "[GoogleMap]\nEnable=1\n[GSensor]\nEnable=1\n[FolderPath]\nPath=" + folder.toUtf8() +
            "\n";
        WriteAll(m_ini, content);
        CAppSettings settings;
        CAppSettings::WindowSettings window;
        QVERIFY(settings.ReadWindowSettings({true, true, true}, &window));
        // The stored path is returned as written, including its trailing '/'.
        QCOMPARE(window.folderPath, folder);
        QCOMPARE(ReadAll(m_ini), content);  // an existing folder is left alone

        QVERIFY(QDir(folder).removeRecursively());
        // Once the folder is gone, the next read clears the struct's path and writes an empty
        // Path= back, leaving the other keys untouched.
        QVERIFY(settings.ReadWindowSettings({true, true, true}, &window));
        QCOMPARE(window.folderPath, QString());
        QCOMPARE(ReadAll(m_ini),
                 QByteArray("[GoogleMap]\nEnable=1\n[GSensor]\nEnable=1\n[FolderPath]\nPath=\n"));
        QCOMPARE(settings.ReadFolderPath(), QString());
    }

    // LanguageID: "NULL" or no usable value means the user's language;
    // 14337 and 1034 find the neutral Arabic and Spanish tables.
    void languageIdValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected");  // 0: the user's default language
        QTest::addColumn<QString>("text");  // text 1 in that language
        QTest::newRow("NULL") << QByteArray("[System]\nLanguageID=NULL\n") << 0 << QString();
        QTest::newRow("missing key") << QByteArray("[System]\n") << 0 << QString();
        QTest::newRow("no file") << QByteArray() << 0 << QString();
        QTest::newRow("empty") << QByteArray("[System]\nLanguageID=\n") << 0 << QString();
        QTest::newRow("text") << QByteArray("[System]\nLanguageID=abc\n") << 0 << QString();
        // Zero, text, an empty value and 70000 are all refused and fall back to the user's default
        // language, the same as a missing key or file.
        QTest::newRow("zero") << QByteArray("[System]\nLanguageID=0\n") << 0 << QString();
        QTest::newRow("too big") << QByteArray("[System]\nLanguageID=70000\n") << 0 << QString();
        QTest::newRow("14337") << QByteArray("[System]\nLanguageID=14337\n") << 14337
                               << QStringLiteral(u"واحد");
        QTest::newRow("1034") << QByteArray("[System]\nLanguageID=1034\n") << 1034
                              << QStringLiteral("uno");
        // Section and key names match regardless of case, and blanks around '=' are allowed.
        QTest::newRow("1031, other case")
            << QByteArray("[system]\nlanguageid = 1031\n") << 1031 << QStringLiteral("eins");
        // A number with no table file is still taken as the language; text 1 then comes from
        // 1033.txt.
        QTest::newRow("1040 without table")
            << QByteArray("[System]\nLanguageID=1040\n") << 1040 << QStringLiteral("one");
    }
    void languageIdValues() {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        QFETCH(QString, text);
        QTemporaryDir tables;
        // Each table maps text id 1 to one word, with a tab between id and text.
        WriteAll(tables.path() + "/1033.txt", "1\tone\n");
        WriteAll(tables.path() + "/14337.txt", QStringLiteral(u"1\tواحد\n").toUtf8());
        WriteAll(tables.path() + "/1034.txt", "1\tuno\n");
        WriteAll(tables.path() + "/1031.txt", "1\teins\n");
        SetTextTableRoot(tables.path());
        // Only the "no file" row has a null QByteArray; every other row writes its content, even
        // one that is only a section header.
        if (!content.isNull()) WriteAll(m_ini, content);

        // A language that no row expects is set first, so the CurrentLanguage check proves that
        // the loaded value was applied.
        SetLanguage(1055);
        const int language = CAppSettings().LoadLanguageSetting();
        QCOMPARE(language, expected ? expected : DefaultLanguage());
        QCOMPARE(CurrentLanguage(), language);
        if (!text.isNull()) QCOMPARE(LoadText(1), text);
        // Of these rows, only 14337 switches the text direction to right to left.
        QCOMPARE(IsRightToLeft(), expected == 14337);
    }

    // What the window writes at exit is what it reads at the next start.
    void exitValuesAreReadAtStart() {
        CAppSettings atExit;
        SetLanguage(1036);
        // The three values are the map flag, the provider and the G-sensor flag; the current
        // language is written under [System] as well, which is why it is set just before.
        QVERIFY(atExit.WriteWindowSettings({true, 1, false}));
        QCOMPARE(ReadAll(m_ini), QByteArray("[GoogleMap]\nEnable=1\nSelect=1\n[GSensor]\nEnable=0\n"
                                            "[System]\nLanguageID=1036\n"));

        SetLanguage(kEnglish);
        CAppSettings atStart;
        QCOMPARE(atStart.LoadLanguageSetting(), 1036);
        CAppSettings::WindowSettings window;
        // The defaults given here are the opposite of what was stored, so the values read back
        // must come from the file.
        QVERIFY(atStart.ReadWindowSettings({true, false, true}, &window));
        QVERIFY(window.mapEnable);
        QCOMPARE(window.mapSelect, 1);
        QVERIFY(!window.gsensorEnable);

        // The next exit changes the values in place; a provider other than 0
        // or 1 is not stored.
        SetLanguage(14337);
        QVERIFY(atStart.WriteWindowSettings({false, 5, true}));
        // Select keeps its 1 because 5 is not stored; the other keys are replaced on their own
        // lines, and the file keeps its section order.
        QCOMPARE(ReadAll(m_ini), QByteArray("[GoogleMap]\nEnable=0\nSelect=1\n[GSensor]\nEnable=1\n"
                                            "[System]\nLanguageID=14337\n"));
    }

    // Each call writes one key: ShowInfo goes into [GoogleMap] after Enable, a missing section is
    // appended, and true and false are stored as 1 and 0.
    void singleKeyWrites() {
        CAppSettings settings;
        QVERIFY(settings.WriteMapEnable(true));
        QVERIFY(settings.WriteGSensorEnable(false));
        QVERIFY(settings.WriteShowInfo(true));
        QCOMPARE(ReadAll(m_ini),
                 QByteArray("[GoogleMap]\nEnable=1\nShowInfo=1\n[GSensor]\nEnable=0\n"));
        QVERIFY(settings.WriteMapEnable(false));
        QVERIFY(settings.WriteShowInfo(false));
        QCOMPARE(ReadAll(m_ini),
                 QByteArray("[GoogleMap]\nEnable=0\nShowInfo=0\n[GSensor]\nEnable=0\n"));
        QCOMPARE(settings.ReadShowInfo(), 0);
    }

    // A file the user edited keeps its comments, unknown keys and layout;
    // names match regardless of case; values may be quoted.
    void userEditedFileIsKept() {
        const QString folder = m_dir->path() + "/My Videos";
        QVERIFY(QDir().mkpath(folder));
        // The file uses CRLF line endings, lower-case names, an unknown key, a comment and a
        // quoted path.
        WriteAll(m_ini,
                 "; my settings\r\n[system]\r\nlanguageid = 1031\r\n\r\n"
                 "[GoogleMap]\r\nenable=1\r\nZoom=5\r\n\r\n[FolderPath]\r\nPATH=\"" +
                     folder.toUtf8() + "/\"\r\n");
        CAppSettings settings;
        QCOMPARE(settings.LoadLanguageSetting(), 1031);
        CAppSettings::WindowSettings window;
        QVERIFY(settings.ReadWindowSettings({true, true, false}, &window));
        QVERIFY(window.mapEnable);
        QVERIFY(!window.gsensorEnable);
        // The quotes around the value are removed when reading.
        QCOMPARE(window.folderPath, folder + "/");
        SetLanguage(1036);
        QVERIFY(settings.WriteWindowSettings({false, 0, false}));
        // After the write, lines end in "\n"; the keys that were written get their own spelling
        // (LanguageID, Enable), PATH keeps its spelling because it was not written, Select is
        // added after Zoom, and the missing [GSensor] section is appended at the end.
        QCOMPARE(ReadAll(m_ini),
                 "; my settings\n[system]\nLanguageID=1036\n\n"
                 "[GoogleMap]\nEnable=0\nZoom=5\nSelect=0\n\n[FolderPath]\nPATH=\"" +
                     folder.toUtf8() + "/\"\n[GSensor]\nEnable=0\n");
    }

    // Folder names are stored as they are: no escaping of commas, quotes or
    // non-ASCII letters, a "/" at the end.
    void chosenFolderIsStoredPlain_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("comma") << QStringLiteral("Trips, 2024");
        QTest::newRow("accents") << QStringLiteral(u"Vidéos ÄÖÜ 中文");
        QTest::newRow("semicolon and hash") << QStringLiteral("a;b#c=d");
        QTest::newRow("quotes") << QStringLiteral("\"quoted\"");
        QTest::newRow("trailing blank") << QStringLiteral("blank ");
    }
    void chosenFolderIsStoredPlain() {
        QFETCH(QString, name);
        // The folder is given once without and once with a trailing '/'; both are stored with
        // exactly one.
        const QString folder = m_dir->path() + "/" + name;
        QVERIFY(QDir().mkpath(folder));
        CAppSettings settings;
        QVERIFY(settings.StoreChosenFolder(folder));
        QCOMPARE(settings.ReadFolderPath(), folder + "/");
        QVERIFY(settings.StoreChosenFolder(folder + "/"));
        QCOMPARE(settings.ReadFolderPath(), folder + "/");
        const QByteArray file = ReadAll(m_ini);
        // Only names that neither start with a quote nor end in a blank are compared byte for
        // byte; for those two names, only the value read back is checked.
        if (!name.startsWith('"') && !name.endsWith(' '))
            QCOMPARE(file, "[FolderPath]\nPath=" + (folder + "/").toUtf8() + "\n");
        CAppSettings::WindowSettings window;
        // A separate object reading the file at start must see the same folder.
        QVERIFY(CAppSettings().ReadWindowSettings({true, true, true}, &window));
        QCOMPARE(window.folderPath, folder + "/");
    }

    void getFolderPathWithStoredFolder() {
        const QString folder = m_dir->path() + "/backups/";
        QVERIFY(QDir().mkpath(folder));
        CAppSettings settings;
        QVERIFY(settings.StoreChosenFolder(folder));
        int asked = 0;
        QString path;
        // A stored folder that exists is returned as it is, and the callback that asks the user is
        // never called.
        QCOMPARE(settings.GetFolderPath(&path, [&] { ++asked; }), Result::Usable);
        QCOMPARE(path, folder);
        QCOMPARE(asked, 0);
    }

    void getFolderPathAsksWhenNoneIsStored() {
        const QString folder = m_dir->path() + "/chosen";
        QVERIFY(QDir().mkpath(folder));
        CAppSettings settings;
        int asked = 0;
        QString path;
        // The callback stands in for the user's choice; it stores the folder through a second
        // object, and GetFolderPath then reads the choice from the file, trailing '/' added.
        const auto result = settings.GetFolderPath(&path, [&] {
            ++asked;
            QVERIFY(CAppSettings().StoreChosenFolder(folder));
        });
        QCOMPARE(result, Result::Usable);
        QCOMPARE(asked, 1);
        QCOMPARE(path, folder + "/");
        QCOMPARE(settings.ReadFolderPath(), folder + "/");
    }

    void getFolderPathWithoutChoice() {
        CAppSettings settings;
        int asked = 0;
        QString path = "x";
        // When the callback stores nothing, the result is NotSelected and the path is cleared,
        // even though it held "x" before.
        QCOMPARE(settings.GetFolderPath(&path, [&] { ++asked; }), Result::NotSelected);
        QCOMPARE(asked, 1);
        QCOMPARE(path, QString());
    }

    // A folder deleted after it was chosen is no backup folder: the user is
    // asked again, and without a new choice the backup does not start.
    void getFolderPathWithDeletedFolder() {
        const QString folder = m_dir->path() + "/gone/";
        QVERIFY(QDir().mkpath(folder));
        CAppSettings settings;
        QVERIFY(settings.StoreChosenFolder(folder));
        QVERIFY(QDir(folder).removeRecursively());
        int asked = 0;
        QString path;
        // A stored folder that no longer exists is not returned; the user is asked once, and since
        // nothing new is stored the result is NotSelected.
        QCOMPARE(settings.GetFolderPath(&path, [&] { ++asked; }), Result::NotSelected);
        QCOMPARE(asked, 1);
    }

    // The config folder cannot be created (a file is in its way): every
    // write reports failure, reads still give the defaults.
    void writeFailureIsReported() {
        // A plain file sits where the config folder would go, so the folder, and with it the
        // settings file, cannot be created.
        WriteAll(m_dir->path() + "/config/zurizo", "not a folder");
        CAppSettings settings;
        QVERIFY(!settings.WriteMapEnable(true));
        QVERIFY(!settings.WriteGSensorEnable(true));
        QVERIFY(!settings.WriteShowInfo(true));
        QVERIFY(!settings.StoreChosenFolder(m_dir->path()));
        QVERIFY(!settings.WriteWindowSettings({true, 0, true}));
        // The warning names the settings file, not the SD card.
        QVERIFY(settings.WriteFailureText().endsWith(settings.FilePath()));
        // The warning starts with text 310 in the current language and ends with the settings
        // file's path.
        QVERIFY(settings.WriteFailureText().startsWith(LoadText(310)));
        QVERIFY(!settings.WriteFailureText().contains(QStringLiteral("SD")));
        CAppSettings::WindowSettings window;
        // The read returns false because the defaults cannot be written back, yet the struct still
        // gets the defaults passed in.
        QVERIFY(!settings.ReadWindowSettings({true, true, false}, &window));
        QVERIFY(window.mapEnable);
        QVERIFY(!window.gsensorEnable);
        QCOMPARE(settings.LoadLanguageSetting(), DefaultLanguage());
        QString path;
        // The callback's own store fails, so the result is NotSelected, not WriteFailed.
        QCOMPARE(settings.GetFolderPath(
                     &path, [&] { QVERIFY(!CAppSettings().StoreChosenFolder(m_dir->path())); }),
                 Result::NotSelected);
        QVERIFY(!settings.FileExists());
    }

    // A file that can be read but not replaced (here: its name leaves no room
    // for the temporary file beside it, which fails even for root) keeps its
    // content, and the failed write-back of the backup folder is reported.
    void failedWriteLeavesTheFileUnchanged() {
        const QString folder = m_dir->path() + "/backups/";
        QVERIFY(QDir().mkpath(folder));
        // The name is 250 characters plus ".ini", 254 bytes in all, which fits the usual 255-byte
        // limit on a file name, while a longer temporary name beside it does not.
        const QString path = m_dir->path() + "/" + QString(250, 'd') + ".ini";
        const QByteArray content = "[FolderPath]\nPath=" + folder.toUtf8() + "\n";
        WriteAll(path, content);
        // A path given to the constructor is used instead of the one derived from XDG_CONFIG_HOME.
        CAppSettings settings(path);
        QCOMPARE(settings.ReadFolderPath(), folder);
        QVERIFY(!settings.WriteMapEnable(true));
        QString chosen;
        // The stored folder exists, so the empty callback is never called; the result is
        // WriteFailed because writing the file back failed, yet the folder is still handed out.
        QCOMPARE(settings.GetFolderPath(&chosen, {}), Result::WriteFailed);
        QCOMPARE(chosen, folder);
        QCOMPARE(ReadAll(path), content);
    }

    void readOnlyFileIsReported() {
        // The root user can write a file that is only readable, so the check would not hold for
        // root.
        if (geteuid() == 0) QSKIP("root writes read-only files; covered by the tests above");
        WriteAll(m_ini, "[GoogleMap]\nEnable=1\n");
        QVERIFY(QFile::setPermissions(m_ini, QFileDevice::ReadOwner));
        CAppSettings settings;
        QVERIFY(!settings.WriteMapEnable(false));
        QCOMPARE(ReadAll(m_ini), QByteArray("[GoogleMap]\nEnable=1\n"));
    }

    void lineBreakInValueIsRefused() {
        CAppSettings settings;
        QVERIFY(settings.WriteMapEnable(true));
        // A line break in a value is refused, and the file keeps what was written before it.
        QVERIFY(!settings.WriteFolderPath("/tmp/a\nb"));
        QVERIFY(!settings.WriteFolderPath("/tmp/a\rb"));
        QCOMPARE(ReadAll(m_ini), QByteArray("[GoogleMap]\nEnable=1\n"));
    }

  private:
    // The temporary folder, the expected settings path, and the values of HOME and XDG_CONFIG_HOME
    // saved by init for cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
    QByteArray m_home;
    QByteArray m_xdg;
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, which is enough here because these tests open no
// window.
QTEST_GUILESS_MAIN(AppSettingsTest)
#include "AppSettingsTest.moc"
