/*
 * Serves the numbered user-interface texts in the current language, and also maps locales to
 * language ids, lists the languages and parses or escapes table files. The current language is one
 * process-wide atomic id. Parsed tables sit in a single mutex-guarded cache keyed by table id.
 * LoadText resolves the language to a table (the exact one, then its primary language's, then the
 * Arabic or Spanish stored id), looks the number up there and falls back to English.
 * SetTextTableRoot empties the cache, so later lookups read from the new root.
 */
#include "app/LoadText.h"

#include "app/QtTranslations.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <map>
#include <memory>

#include "platform/Trace.h"

namespace zr::app {

namespace {

using Table = QHash<int, QString>;
using TablePtr = std::shared_ptr<const Table>;

constexpr int kPrimaryArabic = 0x01;
constexpr int kPrimarySpanish = 0x0A;
constexpr int kArabicTable = 14337;
constexpr int kSpanishTable = 1034;

// The primary language is the low 10 bits of the identifier: 14337 is 0x3801 and gives 0x001, and
// 1034 is 0x40A and gives 0x0A.
int PrimaryLanguage(int languageId) {
    return languageId & 0x3FF;
}

// Atomic because SetLanguage and CurrentLanguage use it without the cache mutex.
std::atomic<int> g_languageId{kEnglish};

// Every member is read or written only with `mutex` held, through Cache().
struct TableCache {
    QMutex mutex;
    QString root = QStringLiteral(":/lang");
    // Every table looked up so far, by table id; null when it has no file.
    std::map<int, TablePtr> tables;
};

// A function-local static, so it is built on the first call and that build is thread-safe.
TableCache& Cache() {
    static TableCache cache;
    return cache;
}

QString TablePath(const QString& root, int tableId) {
    return root + QLatin1Char('/') + QString::number(tableId) + QStringLiteral(".txt");
}

// Reads and parses one table file once; later calls reuse the result.
TablePtr TableLocked(TableCache& cache, int tableId) {
    // A missing file is cached as a null entry too, so it is probed only once until the root
    // changes.
    auto found = cache.tables.find(tableId);
    if (found != cache.tables.end()) return found->second;
    TablePtr table;
    QFile file(TablePath(cache.root, tableId));
    // A file that cannot be opened leaves the entry null. A file with malformed lines still yields
    // a table of its well-formed lines; the errors are only traced.
    if (file.open(QIODevice::ReadOnly)) {
        auto parsed = std::make_shared<Table>();
        QStringList errors;
        if (!ParseTextTable(file.readAll(), parsed.get(), &errors)) {
            for (const QString& error : errors)
                ZR_TRACE("string table %d: %s", tableId, qUtf8Printable(error));
        }
        table = std::move(parsed);
    }
    cache.tables.emplace(tableId, table);
    return table;
}

bool TableExistsLocked(TableCache& cache, int tableId) {
    // Ids 0 and below never touch the file system, which keeps 0 free as the "no table" answer of
    // TableForLocked.
    return tableId > 0 && TableLocked(cache, tableId) != nullptr;
}

int TableForLocked(TableCache& cache, int languageId) {
    // Example: for 3082 (0xC0A), if neither 3082.txt nor 10.txt exists, the primary language is
    // 0x0A and 1034 is returned when 1034.txt exists.
    if (TableExistsLocked(cache, languageId)) return languageId;
    const int primary = PrimaryLanguage(languageId);
    // A table stored language-neutral serves every sub-language of its
    // primary language.
    if (primary != languageId && TableExistsLocked(cache, primary)) return primary;
    // The Arabic and Spanish tables are neutral ones, but they are stored
    // under the identifiers the language list uses (14337 Arabic (U.A.E.),
    // 1034 Spanish (Spain)), so that the file names match the list.
    if (primary == kPrimaryArabic && TableExistsLocked(cache, kArabicTable)) return kArabicTable;
    if (primary == kPrimarySpanish && TableExistsLocked(cache, kSpanishTable)) return kSpanishTable;
    return 0;
}

bool ParseNumber(QStringView text, int* number) {
    // At most nine digits keeps the value at or below 999,999,999, so it cannot overflow an int.
    // Signs and spaces are rejected.
    if (text.isEmpty() || text.size() > 9) return false;
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        value = value * 10 + (c.unicode() - '0');
    }
    *number = value;
    return true;
}

}  // namespace

std::span<const LanguageInfo> LanguageTable() {
    static const LanguageInfo kTable[] = {
        {QStringLiteral(u"العربية"), 14337, true},
        {QStringLiteral(u"中文(简体)"), 2052, true},
        {QStringLiteral(u"中文(繁體)"), 1028, true},
        {QStringLiteral(u"český"), 1029, true},
        {QStringLiteral(u"English"), 1033, true},
        {QStringLiteral(u"française"), 1036, true},
        {QStringLiteral(u"Deutsch(Deutschland)"), 1031, true},
        {QStringLiteral(u"日本語"), 1041, true},
        {QStringLiteral(u"한국의"), 1042, true},
        {QStringLiteral(u"Português(Brasil)"), 1046, true},
        {QStringLiteral(u"русский"), 1049, true},
        {QStringLiteral(u"español"), 1034, true},
        {QStringLiteral(u"Türk"), 1055, true},
        {QStringLiteral(u"Polska"), 1045, true},
    };
    return kTable;
}

int LanguageIndex(int id) {
    const auto table = LanguageTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id) return static_cast<int>(i);
    return -1;
}

int LanguageListSelection(int languageId) {
    // 0 stands for the user's default language, and an id that is not in the list selects
    // English's row.
    const int index = LanguageIndex(languageId == 0 ? DefaultLanguage() : languageId);
    return index >= 0 ? index : LanguageIndex(kEnglish);
}

QString LoadText(int id) {
    TableCache& cache = Cache();
    QMutexLocker lock(&cache.mutex);
    // The lock is held through resolution and lookup. TableForLocked returns only ids whose table
    // exists, so `table` below is never null.
    const int tableId = TableForLocked(cache, g_languageId.load());
    if (tableId != 0) {
        const TablePtr table = TableLocked(cache, tableId);
        auto text = table->constFind(id);
        if (text != table->constEnd()) return *text;
    }
    // Better an English text than a blank button or message box.
    if (tableId != kEnglish) {
        if (const TablePtr english = TableLocked(cache, kEnglish)) {
            auto text = english->constFind(id);
            if (text != english->constEnd()) return *text;
        }
    }
    // Reached when neither table has the number, or when the English file is missing too.
    return QString();
}

void SetLanguage(int languageId) {
    // Only the low 16 bits are kept, so CurrentLanguage always returns a 16-bit identifier.
    g_languageId.store(languageId & 0xFFFF);
    // Qt's own texts follow (when the application exists).
    InstallQtTranslations(languageId & 0xFFFF);
}

int CurrentLanguage() {
    return g_languageId.load();
}

bool IsRightToLeft(int languageId) {
    // Comparing primary languages makes every Arabic sub-language mirror the window.
    return PrimaryLanguage(languageId) == kPrimaryArabic;
}

bool IsRightToLeft() {
    return IsRightToLeft(CurrentLanguage());
}

int LanguageForLocale(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::Arabic:
            return 14337;
        case QLocale::Chinese:
            return locale.script() == QLocale::TraditionalChineseScript ? 1028 : 2052;
        case QLocale::Czech:
            return 1029;
        case QLocale::English:
            return 1033;
        case QLocale::French:
            return 1036;
        case QLocale::German:
            return 1031;
        case QLocale::Japanese:
            return 1041;
        case QLocale::Korean:
            return 1042;
        case QLocale::Portuguese:
            return 1046;
        case QLocale::Russian:
            return 1049;
        case QLocale::Spanish:
            return 1034;
        case QLocale::Turkish:
            return 1055;
        case QLocale::Polish:
            return 1045;
        default:
            return 0;
    }
}

int DefaultLanguage() {
    const QLocale system = QLocale::system();
    // uiLanguages() follows LANGUAGE and LC_MESSAGES, in the user's order.
    for (const QString& name : system.uiLanguages()) {
        // The first UI language name that maps to a listed language wins.
        if (const int id = LanguageForLocale(QLocale(name))) return id;
    }
    // The system locale itself is tried next, then English.
    if (const int id = LanguageForLocale(system)) return id;
    return kEnglish;
}

int TableFor(int languageId) {
    TableCache& cache = Cache();
    QMutexLocker lock(&cache.mutex);
    return TableForLocked(cache, languageId);
}

void SetTextTableRoot(const QString& root) {
    TableCache& cache = Cache();
    QMutexLocker lock(&cache.mutex);
    cache.root = root;
    // Emptying the cache makes every table re-read from the new root on its next use.
    cache.tables.clear();
}

QString TextTableRoot() {
    TableCache& cache = Cache();
    QMutexLocker lock(&cache.mutex);
    return cache.root;
}

bool ParseTextTable(const QByteArray& data, QHash<int, QString>* out, QStringList* errors) {
    QStringList localErrors;
    // `problems` aliases the caller's list, or a local one when `errors` is null. Either way the
    // result says whether that list is empty after parsing.
    QStringList& problems = errors ? *errors : localErrors;
    const QString text = QString::fromUtf8(data);
    // Splitting on '\n' and then chopping a trailing '\r' accepts both LF and CRLF files.
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // A byte-order mark is stripped only from the first line.
        if (i == 0 && line.startsWith(QChar(0xFEFF))) line = line.mid(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        int number = 0;
        // tab is -1 when there is no TAB and 0 when the number is empty. Example: "12\tOK" gives
        // tab 2, number 12 and text "OK".
        if (tab <= 0 || !ParseNumber(line.left(tab), &number)) {
            problems << QStringLiteral("line %1: not <number><TAB><text>").arg(i + 1);
            continue;
        }
        // The first line with a number wins, and each later duplicate is reported.
        if (out->contains(number)) {
            problems << QStringLiteral("line %1: number %2 appears twice").arg(i + 1).arg(number);
            continue;
        }
        // Everything after the first TAB is the text, so any further TABs stay literal.
        out->insert(number, UnescapeText(line.mid(tab + 1)));
    }
    return problems.isEmpty();
}

QString EscapeText(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    // Each character is mapped on its own, so "a\nb" (with a real newline) becomes the five
    // characters a, backslash, n, backslash, b after a second pass of backslashes only where
    // present; UnescapeText reverses exactly these three escapes.
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

QString UnescapeText(QStringView escaped) {
    QString text;
    text.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped[i];
        // A lone backslash at the very end is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == escaped.size()) {
            text += c;
            continue;
        }
        const QChar next = escaped[++i];
        if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else if (next == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        else {  // not an escape: keep both characters
            // For example, "\x" stays as the two characters backslash and x.
            text += c;
            text += next;
        }
    }
    return text;
}

}  // namespace zr::app
