/*
 * Maps a language identifier to the locale name of Qt's catalogues and keeps at most one
 * translator of Qt's own texts installed. InstallQtTranslations removes the previous translator
 * before it loads a new one, so changing language again and again never stacks catalogues; the
 * translator is owned by a function-local static.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace zr::app {

namespace {

struct LocaleOf {
    int primary;  // primary language (low 10 bits of the identifier)
    int id;       // the full identifier, 0 for any of the primary language
    const char* name;
};

constexpr LocaleOf kLocales[] = {
    {0x01, 0, "ar"}, {0x04, 2052, "zh_CN"}, {0x04, 0, "zh_TW"}, {0x05, 0, "cs"}, {0x07, 0, "de"},
    {0x09, 0, "en"}, {0x0A, 0, "es"},       {0x0C, 0, "fr"},    {0x11, 0, "ja"}, {0x12, 0, "ko"},
    {0x15, 0, "pl"}, {0x16, 0, "pt_BR"},    {0x19, 0, "ru"},    {0x1F, 0, "tr"},
};

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QString QtLocaleName(int languageId) {
    // The low 10 bits pick the row. For example 2052 (0x804) has primary 0x04 and matches the
    // exact zh_CN row, while 1028 (0x404) passes it and falls to the zh_TW row, which takes any
    // other Chinese identifier, so the exact row must stay first.
    const int primary = languageId & 0x3FF;
    for (const LocaleOf& l : kLocales)
        if (l.primary == primary && (l.id == 0 || l.id == languageId))
            return QString::fromLatin1(l.name);
    return QStringLiteral("en");
}

bool InstallQtTranslations(int languageId) {
    if (!QCoreApplication::instance()) return false;
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString name = QtLocaleName(languageId);
    if (name == QLatin1String("en")) return true;
    auto translator = std::make_unique<QTranslator>();
    // "qt_" gathers the catalogues of the Qt modules (qtbase and the rest).
    if (!translator->load(QStringLiteral("qt_") + name,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // The translator is kept only after a successful load; when loading fails the old one is
    // already gone, so Qt shows its untranslated texts.
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

}  // namespace zr::app
