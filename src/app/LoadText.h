#pragma once
// Every caption, tool tip, menu item and message the application shows is
// loaded by number from the string table of the current language.
//
// The tables are text files, one line per text: the number, a TAB, the text
// with "\n", "\t" and "\\" escaped; a line starting with '#' is a comment.
// They are compiled in as :/lang/<language id>.txt.
#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <span>

namespace zr::app {

constexpr int kEnglish = 1033;

// One entry of the language list the toolbox offers.
struct LanguageInfo {
    QString name;  // in the language itself
    int id;        // 16-bit Windows language identifier
    bool available;
};

// The 14 languages, in the order the list shows them.
std::span<const LanguageInfo> LanguageTable();
// Index of `id` in LanguageTable(), or -1.
int LanguageIndex(int id);
// The entry the language list preselects for `languageId`: 0 stands for the
// user's default language, a language not in the list for English.
int LanguageListSelection(int languageId);

// The text with number `id` in the current language. A text the current
// language's table lacks (or a language without a table) gives the English
// text, so no button or message box ends up blank; an unknown number gives "".
QString LoadText(int id);

// The current language: one process-wide 16-bit identifier.
void SetLanguage(int languageId);
int CurrentLanguage();
// Arabic is read right to left: the window mirrors its layout.
bool IsRightToLeft();
bool IsRightToLeft(int languageId);

// The user's language: the first of the system's UI languages that has a
// table, else English.
int DefaultLanguage();
// The language id whose table serves `locale`, or 0 when none does.
int LanguageForLocale(const QLocale& locale);

// The identifier of the table that serves `languageId` (the exact table, else
// the language-neutral table of the same primary language), or 0.
int TableFor(int languageId);

// Where the tables are read from (":/lang" unless a test points elsewhere);
// changing it forgets every table read so far.
void SetTextTableRoot(const QString& root);
QString TextTableRoot();

// Parsing and escaping of a table file. ParseTextTable fills `out` with every
// well-formed line and lists each malformed line (with its line number) in
// `errors`; it returns errors->isEmpty().
bool ParseTextTable(const QByteArray& data, QHash<int, QString>* out, QStringList* errors);
QString EscapeText(const QString& text);
QString UnescapeText(QStringView escaped);

}  // namespace zr::app
