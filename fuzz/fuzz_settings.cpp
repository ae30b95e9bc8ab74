// The settings file as a user (or a broken editor) may leave it: the start-up
// reads, the exit write, and a key written and read back over whatever else
// the file holds. A write must change only its own key: what is read back is
// exactly what was written, and reading the file again gives the same answers.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/CAppSettings.h"
#include "app/IniFile.h"

namespace {

// The run's own folder, removed when the fuzzer exits.
struct SettingsFolder {
    SettingsFolder() {
        // Memory-backed when there is one: every settings write is synced.
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        path = base + QStringLiteral("/zr-fuzz-settings-%1").arg(::getpid());
        QDir().mkpath(path);
    }
    ~SettingsFolder() { QDir(path).removeRecursively(); }
    QString path;
};

QString SettingsPath() {
    static const SettingsFolder folder;
    return folder.path + QStringLiteral("/Default_Folder.ini");
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = SettingsPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    zr::app::CAppSettings settings(path);
    settings.LoadLanguageSetting();
    zr::app::CAppSettings::WindowSettings window;
    settings.ReadWindowSettings(zr::app::CAppSettings::Defaults{}, &window);
    settings.ReadShowInfo();
    settings.ReadMapSelect(0);

    // A value taken from the input (line breaks are refused by the format).
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                            static_cast<qsizetype>(size < 24 ? size : 24));
    zr::app::IniFile file(path);
    const bool written = file.Write(QStringLiteral("Fuzz"), QStringLiteral("Probe"), value);
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        Check(!written);
        return 0;
    }
    if (!written) return 0;
    const QString back =
        file.Read(QStringLiteral("Fuzz"), QStringLiteral("Probe"), QStringLiteral("<none>"));
    // Surrounding blanks and quotes are the format's own; any other value
    // comes back as it was written.
    const bool plain = value == value.trimmed() && !value.startsWith(QLatin1Char('"')) &&
                       !value.startsWith(QLatin1Char('\''));
    if (plain) Check(back == value);
    const QString again =
        zr::app::IniFile(path).Read(QStringLiteral("Fuzz"), QStringLiteral("Probe"));
    Check(again == back);
    return 0;
}
