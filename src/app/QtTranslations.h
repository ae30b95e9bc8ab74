#pragma once
// Qt's own texts (the file chooser, OK / Cancel / Yes / No, the context menus
// of text boxes) in the program's language: Qt's translation catalogues of
// the system (qt6-translations-l10n) for the language chosen.
#include <QString>

namespace zr::app {

// The locale name Qt's catalogues use for one of our language identifiers
// ("de", "zh_TW", "pt_BR"); "en" for English and unknown identifiers.
QString QtLocaleName(int languageId);
// Replaces the installed catalogues with those of the language; true when a
// catalogue was found (English needs none). Needs a QCoreApplication.
bool InstallQtTranslations(int languageId);

}  // namespace zr::app
