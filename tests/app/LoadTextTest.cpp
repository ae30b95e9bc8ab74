// The string tables and the text lookup: every table complete and really
// translated, escapes, the neutral Arabic and Spanish tables, the English
// fallback, the language from the locale and the reading direction.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "app/LoadText.h"
#include "app/QtTranslations.h"

using namespace zr::app;

namespace {

// Reads one table file into a number-to-text hash. A file that cannot be opened adds one error and
// yields an empty table. Otherwise ParseTextTable appends its own errors to the same list, and the
// well-formed lines still land in the table.
QHash<int, QString> ReadTable(const QString& path, QStringList* errors) {
    QFile file(path);
    QHash<int, QString> table;
    if (!file.open(QIODevice::ReadOnly)) {
        *errors << QStringLiteral("cannot open %1").arg(path);
        return table;
    }
    ParseTextTable(file.readAll(), &table, errors);
    return table;
}

// Returns the English reference table from the resources. Its parse errors are dropped here
// because englishTableIsTheReference checks them separately.
QHash<int, QString> English() {
    QStringList errors;
    return ReadTable(QStringLiteral(":/lang/1033.txt"), &errors);
}

// The printf conversions of a text, in order ("%d", "%c", "%3.1f", ...).
QStringList Conversions(const QString& text) {
    // Matches flags, width, an optional precision, an optional l, ll or h, then a final letter or
    // percent sign. For example "%3.1f" is one match and "%%" is one match, so a translation that
    // turns "%c" into "%s" gives a different list. The expression is static, so it is compiled
    // only once.
    static const QRegularExpression kConversion(
        QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:l|ll|h)?[a-zA-Z%]"));
    QStringList found;
    for (const auto& match : kConversion.globalMatch(text)) found << match.captured();
    return found;
}

// QVERIFY and QCOMPARE inside this void helper record a failure and return from the helper only.
// The calling test then goes on with whatever was written.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

}  // namespace

// Private slots run as test functions. cleanup runs after each one and puts the resource root and
// English back, so a test that points the root at a temporary directory or switches language does
// not affect the next.
class LoadTextTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row pairs a language id with the Qt locale name QtLocaleName must return, plus the
    // expected translation of Qt's own "Cancel". An empty cancel only requires the shown text to
    // differ from English.
    void qtsOwnTextsFollowTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("German") << 1031 << "de"
                                << "Abbrechen";
        QTest::newRow("French") << 1036 << "fr"
                                << "Annuler";
        QTest::newRow("Japanese") << 1041 << "ja" << QString();
        QTest::newRow("Chinese simplified") << 2052 << "zh_CN" << QString();
        QTest::newRow("Chinese traditional") << 1028 << "zh_TW" << QString();
        QTest::newRow("Brazilian") << 1046 << "pt_BR" << QString();
        QTest::newRow("Arabic") << 14337 << "ar" << QString();
        QTest::newRow("Spanish") << 1034 << "es"
                                 << "Cancelar";
        QTest::newRow("English") << 1033 << "en"
                                 << "Cancel";
    }
    void qtsOwnTextsFollowTheLanguage() {
        QFETCH(int, language);
        QFETCH(QString, locale);
        QFETCH(QString, cancel);
        // The locale mapping is checked before the skip, so it is still tested on machines without
        // Qt's translation files.
        QCOMPARE(QtLocaleName(language), locale);
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qt_de.qm")))
            QSKIP("Qt's translations are not installed (scripts/install-deps.sh installs them)");
        // After SetLanguage, translating Qt's own context "QPlatformTheme" must give the
        // language's button text. This shows Qt's catalogue followed the language.
        SetLanguage(language);
        const QString shown = QCoreApplication::translate("QPlatformTheme", "Cancel");
        if (cancel.isEmpty())
            QVERIFY2(shown != QStringLiteral("Cancel"), qPrintable(shown));
        else
            QCOMPARE(shown, cancel);
        // Switching back to 1033 must bring back the untranslated text. Otherwise later rows and
        // tests would see Qt texts in the previous language.
        SetLanguage(1033);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void cleanup() {
        SetTextTableRoot(QStringLiteral(":/lang"));
        SetLanguage(kEnglish);
    }

    // Names, ids and order of LanguageTable must match exactly, every entry must be available, and
    // LanguageIndex must return the position of each id. 1040, the Italian of other rows, is not
    // in the list.
    void languageTableHoldsTheFourteenLanguagesInOrder() {
        const auto table = LanguageTable();
        const QList<QPair<QString, int>> expected = {
            {QStringLiteral(u"العربية"), 14337},
            {QStringLiteral(u"中文(简体)"), 2052},
            {QStringLiteral(u"中文(繁體)"), 1028},
            {QStringLiteral(u"český"), 1029},
            {QStringLiteral(u"English"), 1033},
            {QStringLiteral(u"française"), 1036},
            {QStringLiteral(u"Deutsch(Deutschland)"), 1031},
            {QStringLiteral(u"日本語"), 1041},
            {QStringLiteral(u"한국의"), 1042},
            {QStringLiteral(u"Português(Brasil)"), 1046},
            {QStringLiteral(u"русский"), 1049},
            {QStringLiteral(u"español"), 1034},
            {QStringLiteral(u"Türk"), 1055},
            {QStringLiteral(u"Polska"), 1045},
        };
        // The expected count is cast so both sides of QCOMPARE have the same type.
        QCOMPARE(table.size(), size_t(expected.size()));
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(table[i].name, expected[i].first);
            QCOMPARE(table[i].id, expected[i].second);
            QVERIFY(table[i].available);
            QCOMPARE(LanguageIndex(expected[i].second), int(i));
        }
        QCOMPARE(LanguageIndex(1040), -1);
    }

    // Ids in the list give their own row (14337 row 0, 1036 row 5, 1045 row 13). Any other id
    // gives English's row 4, even 1025, which shares the Arabic table. Id 0 gives the row of
    // DefaultLanguage.
    void languageListPreselection() {
        QCOMPARE(LanguageListSelection(14337), 0);
        QCOMPARE(LanguageListSelection(1045), 13);
        QCOMPARE(LanguageListSelection(1036), 5);
        QCOMPARE(LanguageListSelection(1040), 4);  // not in the list: English
        QCOMPARE(LanguageListSelection(1025), 4);  // only 14337 is in the list
        QCOMPARE(LanguageListSelection(0), LanguageIndex(DefaultLanguage()));
    }

    // 1033.txt must parse without errors, since every other table is measured against it.
    void englishTableIsTheReference() {
        QStringList errors;
        const auto english = ReadTable(QStringLiteral(":/lang/1033.txt"), &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // The quoted reference texts plus the image source and about texts
        // and the tips of the G-sensor graph and the speed-unit buttons, the
        // events list, marks and MP4 export (780 to 811), the message of a
        // card taken out while open (760), the question for a card whose
        // format did not finish (761), the refused snapshots (762, 763), the
        // names screen readers give the
        // window's parts (820 to 828), the keys, the job questions and the
        // job reports (720 to 746), and the image refused while every drive
        // letter is in use (750).
        QCOMPARE(english.size(), 200);
        SetLanguage(kEnglish);
        QCOMPARE(LoadText(147), QStringLiteral("Warning"));
        // The program keeps running after a format: no text says it closes.
        for (int id : {306, 323, 324})
            QVERIFY2(!LoadText(id).contains(QStringLiteral("close")), qPrintable(LoadText(id)));
        QCOMPARE(LoadText(102), QStringLiteral("ID"));
        QCOMPARE(LoadText(326), QStringLiteral("Please select the default directory for backing up "
                                               "photos or video clips !!"));
        QCOMPARE(LoadText(327), QStringLiteral("You haven't selected the default directory.\n"
                                               "The backup task cannot be performed."));
        // The doubled backslash in C++ source is one backslash, so the text holds exactly one
        // conversion, "%c". tablesKeepPlaceholdersAndLineBreaks relies on this.
        QCOMPARE(LoadText(314), QStringLiteral("Please make sure your disk is %c:\\ ."));
        QCOMPARE(LoadText(333), QStringLiteral("Initialization failed.\n\nPossibly display "
                                               "resolution too low."));
        QCOMPARE(LoadText(175), QStringLiteral(" -Damaged"));
        QCOMPARE(LoadText(32798), QStringLiteral("FILE"));
        // A number that is in no table gives an empty QString, not an error.
        QCOMPARE(LoadText(99999), QString());
    }

    // Every .txt file in :/lang must be named by a number that LanguageTable lists. A non-numeric
    // name fails toInt, and an unlisted id such as 1040 gives index -1.
    void onlyLanguagesOfTheListHaveTables() {
        const QStringList files =
            QDir(QStringLiteral(":/lang")).entryList({QStringLiteral("*.txt")}, QDir::Files);
        QVERIFY(files.contains(QStringLiteral("1033.txt")));
        for (const QString& file : files) {
            bool ok = false;
            // completeBaseName strips ".txt", so "1033.txt" becomes "1033".
            const int id = QFileInfo(file).completeBaseName().toInt(&ok);
            QVERIFY2(ok && LanguageIndex(id) >= 0, qPrintable(file));
        }
    }

    // LanguageRows adds one row per language, so each table passes or fails on its own.
    void everyTableCarriesEveryEnglishNumber_data() { LanguageRows(); }
    // Compares the key sets in both directions and flags texts that are only whitespace. The lists
    // are filled first so that one failure reports every bad number at once.
    void everyTableCarriesEveryEnglishNumber() {
        QFETCH(int, id);
        const QString path = QStringLiteral(":/lang/%1.txt").arg(id);
        QVERIFY2(QFile::exists(path), qPrintable("no table " + path));
        QStringList errors;
        const auto table = ReadTable(path, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        const auto english = English();
        QStringList missing, extra, empty;
        for (auto it = english.begin(); it != english.end(); ++it) {
            // The else keeps a missing number out of the empty list, so each number appears in
            // only one report.
            if (!table.contains(it.key()))
                missing << QString::number(it.key());
            else if (table.value(it.key()).trimmed().isEmpty())
                empty << QString::number(it.key());
        }
        for (auto it = table.begin(); it != table.end(); ++it)
            if (!english.contains(it.key())) extra << QString::number(it.key());
        QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing.join(' ')));
        QVERIFY2(extra.isEmpty(), qPrintable("not in English: " + extra.join(' ')));
        QVERIFY2(empty.isEmpty(), qPrintable("empty: " + empty.join(' ')));
    }

    // One line per text, sorted by number; only the first line may be a comment.
    void tablesAreSortedWithOneLinePerText_data() { LanguageRows(); }
    // Reads raw bytes so a carriage return left by CRLF endings is caught. Requiring strictly
    // rising numbers also rules out duplicates.
    void tablesAreSortedWithOneLinePerText() {
        QFETCH(int, id);
        QFile file(QStringLiteral(":/lang/%1.txt").arg(id));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Splitting on '\n' leaves an empty last element when the file ends with a line break. The
        // loop bound i + 1 < size skips that element.
        QVERIFY(lines.last().isEmpty());  // ends with a line break
        int previous = -1;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            if (i == 0 && line.startsWith('#')) continue;
            QVERIFY2(!line.endsWith('\r'), qPrintable(QStringLiteral("line %1").arg(i + 1)));
            // The number is the text before the first tab: "147\tWarning" gives 147.
            const int number = line.left(line.indexOf('\t')).toInt();
            QVERIFY2(number > previous, qPrintable(QStringLiteral("line %1").arg(i + 1)));
            previous = number;
        }
    }

    // A table that copies English is no translation; only a few texts (ID,
    // Test, Pause, ...) are legitimately the same in another language.
    void tablesAreTranslated_data() { LanguageRows(); }
    // Counts texts identical to English and allows at most 8. A missing number reads as an empty
    // QString, so it counts only if the English text is empty too.
    void tablesAreTranslated() {
        QFETCH(int, id);
        if (id == kEnglish) QSKIP("the reference itself");
        const QString path = QStringLiteral(":/lang/%1.txt").arg(id);
        QVERIFY2(QFile::exists(path), qPrintable("no table " + path));
        QStringList errors;
        // Parse errors are not checked here because everyTableCarriesEveryEnglishNumber reports
        // them.
        const auto table = ReadTable(path, &errors);
        const auto english = English();
        QStringList same;
        for (auto it = english.begin(); it != english.end(); ++it)
            if (table.value(it.key()) == it.value())
                same << QStringLiteral("%1 \"%2\"").arg(it.key()).arg(it.value());
        QVERIFY2(same.size() <= 8, qPrintable("same as English: " + same.join(", ")));
    }

    // Translations keep the placeholders, in order, and the line breaks.
    void tablesKeepPlaceholdersAndLineBreaks_data() { LanguageRows(); }
    void tablesKeepPlaceholdersAndLineBreaks() {
        QFETCH(int, id);
        const QString path = QStringLiteral(":/lang/%1.txt").arg(id);
        QVERIFY2(QFile::exists(path), qPrintable("no table " + path));
        QStringList errors;
        const auto table = ReadTable(path, &errors);
        const auto english = English();
        // Checks the expression on a known text first. If Conversions found nothing anywhere,
        // every comparison below would pass trivially.
        QVERIFY(Conversions(english.value(314)) == QStringList{QStringLiteral("%c")});
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString text = table.value(it.key());
            // QStringList equality is ordered, so a translation that swaps "%d" and "%s" fails
            // even though it keeps both.
            QVERIFY2(Conversions(text) == Conversions(it.value()),
                     qPrintable(QStringLiteral("%1: %2").arg(it.key()).arg(text)));
            // Counts real line breaks after unescaping, so "\n" written in the file counts as one.
            QVERIFY2(text.count('\n') == it.value().count('\n'),
                     qPrintable(QStringLiteral("%1: line breaks").arg(it.key())));
            QVERIFY2(!text.contains('\t'), qPrintable(QString::number(it.key())));
        }
        // The grid and file list find " -Damaged" rows by this text.
        QVERIFY(table.value(175).startsWith(QStringLiteral(" -")));
        // Text 174 must keep the same " -" prefix as 175.
        QVERIFY(table.value(174).startsWith(QStringLiteral(" -")));
    }

    // Uses the compiled tables under :/lang that cleanup restores. Known German and French strings
    // prove the resource files are the ones being read.
    void compiledTranslationsAreUsed() {
        SetLanguage(1031);
        QCOMPARE(LoadText(147), QStringLiteral("Warnung"));
        QCOMPARE(LoadText(314), QStringLiteral(u"Bitte stellen Sie sicher, dass Ihr Datenträger "
                                               u"%c:\\ ist."));
        SetLanguage(1036);
        QCOMPARE(LoadText(147), QStringLiteral("Avertissement"));
        QCOMPARE(LoadText(327), QStringLiteral(u"Vous n'avez pas sélectionné de dossier par "
                                               u"défaut.\nLa sauvegarde ne peut pas être "
                                               u"effectuée."));
        SetLanguage(kEnglish);
        QCOMPARE(LoadText(147), QStringLiteral("Warning"));
        // The program keeps running after a format: no text says it closes.
        for (int id : {306, 323, 324})
            QVERIFY2(!LoadText(id).contains(QStringLiteral("close")), qPrintable(LoadText(id)));
    }

    // The compiled Arabic and Spanish tables serve every sub-language.
    void compiledNeutralTablesServeSubLanguages_data() {
        // Each row gives a language and the table TableFor must choose. 1025 and 3073 use the
        // Arabic table 14337, and 3082 and 2058 use the Spanish table 1034.
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("table");
        QTest::newRow("14337") << 14337 << 14337;
        QTest::newRow("1025") << 1025 << 14337;
        QTest::newRow("3073") << 3073 << 14337;
        QTest::newRow("1034") << 1034 << 1034;
        QTest::newRow("3082") << 3082 << 1034;
        QTest::newRow("2058") << 2058 << 1034;
    }
    // For three numbers, the text shown must equal the chosen table's text and differ from
    // English. This proves no fallback to English took place.
    void compiledNeutralTablesServeSubLanguages() {
        QFETCH(int, language);
        QFETCH(int, table);
        QCOMPARE(TableFor(language), table);
        QStringList errors;
        const auto texts = ReadTable(QStringLiteral(":/lang/%1.txt").arg(table), &errors);
        SetLanguage(language);
        for (int number : {147, 326, 32791}) {
            QCOMPARE(LoadText(number), texts.value(number));
            QVERIFY(LoadText(number) != English().value(number));
        }
    }

    // Line breaks become backslash-n, tabs backslash-t, and a backslash is doubled. The row
    // "backslash before n" shows why: "C:\new" escapes to "C:\\new", so unescaping does not turn
    // "\n" into a line break. Non-ASCII text passes through unchanged.
    void escapesRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << QStringLiteral("Open") << QStringLiteral("Open");
        QTest::newRow("newlines") << QStringLiteral("a\n\nb") << QStringLiteral("a\\n\\nb");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        QTest::newRow("backslash") << QStringLiteral("%c:\\ .") << QStringLiteral("%c:\\\\ .");
        QTest::newRow("backslash before n")
            << QStringLiteral("C:\\new") << QStringLiteral("C:\\\\new");
        QTest::newRow("trailing backslash") << QStringLiteral("a\\") << QStringLiteral("a\\\\");
        QTest::newRow("unicode") << QStringLiteral(u"中文 é") << QStringLiteral(u"中文 é");
    }
    // Checks both directions, then feeds the escaped form through ParseTextTable to show the
    // parser applies the same unescaping.
    void escapesRoundTrip() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(EscapeText(text), escaped);
        QCOMPARE(UnescapeText(escaped), text);
        QHash<int, QString> table;
        QStringList errors;
        // Builds a one-line table "7\t<escaped>\n" in UTF-8.
        QVERIFY(ParseTextTable(("7\t" + escaped + "\n").toUtf8(), &table, &errors));
        QCOMPARE(table.value(7), text);
    }

    // An unknown escape such as backslash-x keeps both characters, and a lone trailing backslash
    // stays. Characters UnescapeText does not recognise are never dropped.
    void unknownEscapeIsKeptAsWritten() {
        QCOMPARE(UnescapeText(u"a\\xb"), QStringLiteral("a\\xb"));
        QCOMPARE(UnescapeText(u"end\\"), QStringLiteral("end\\"));
    }

    void parserReportsMalformedLinesAndKeepsTheRest() {
        const QByteArray data =
            "\xEF\xBB\xBF# comment\r\n"
            "1\tone\r\n"
            "\n"
            "two\tno number\n"
            "3 three without tab\n"
            "4\tfour\n"
            "1\tagain\n"
            "-5\tnegative\n"
            "6\t\n";
        QHash<int, QString> table;
        QStringList errors;
        // The parser returns false when any line fails, yet it still keeps every good line.
        QVERIFY(!ParseTextTable(data, &table, &errors));
        QCOMPARE(errors.size(), 4);
        QVERIFY(errors[0].startsWith(QStringLiteral("line 4:")));
        QVERIFY(errors[1].startsWith(QStringLiteral("line 5:")));
        QVERIFY(errors[2].startsWith(QStringLiteral("line 7:")));
        QVERIFY(errors[3].startsWith(QStringLiteral("line 8:")));
        QCOMPARE(table.size(), 3);
        QCOMPARE(table.value(1), QStringLiteral("one"));
        QCOMPARE(table.value(4), QStringLiteral("four"));
        QVERIFY(table.contains(6));
        QCOMPARE(table.value(6), QString());
    }

    // 14337 and 1034 name sub-languages, but their tables are the neutral
    // Arabic and Spanish ones; other sub-languages find them too. A text
    // missing from a table, or a language without one, gives English.
    void lookupByLanguage_data() {
        // Rows run against the small tables of MakeTables. German holds only text 1, so text 2
        // falls back to English "two". 3079 and 1040 have no file and show English. Number 9 is in
        // no table and gives an empty text.
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Arabic (U.A.E.)") << 14337 << 1 << QStringLiteral(u"واحد");
        QTest::newRow("Arabic (Saudi Arabia)") << 1025 << 1 << QStringLiteral(u"واحد");
        QTest::newRow("Arabic (Egypt)") << 3073 << 2 << QStringLiteral(u"اثنان");
        QTest::newRow("Spanish (Spain)") << 1034 << 1 << QStringLiteral("uno");
        QTest::newRow("Spanish (modern sort)") << 3082 << 1 << QStringLiteral("uno");
        QTest::newRow("Spanish (Mexico)") << 2058 << 1 << QStringLiteral("uno");
        QTest::newRow("German") << 1031 << 1 << QStringLiteral("eins");
        QTest::newRow("German, missing text") << 1031 << 2 << QStringLiteral("two");
        // The file writes "three\\nlines", and unescaping turns it into a real line break.
        QTest::newRow("Spanish, missing text") << 3082 << 3 << QStringLiteral("three\nlines");
        QTest::newRow("German (Austria): no table") << 3079 << 1 << QStringLiteral("one");
        QTest::newRow("Italian: no table") << 1040 << 1 << QStringLiteral("one");
        QTest::newRow("language 0") << 0 << 2 << QStringLiteral("two");
        QTest::newRow("unknown number") << 1031 << 9 << QString();
        QTest::newRow("English") << 1033 << 3 << QStringLiteral("three\nlines");
    }
    // Each row uses a fresh temporary directory. The root is set before the language, so the
    // lookup reads this row's files.
    void lookupByLanguage() {
        QFETCH(int, language);
        QFETCH(int, number);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        MakeTables(dir.path());
        SetTextTableRoot(dir.path());
        SetLanguage(language);
        QCOMPARE(LoadText(number), expected);
    }

    // TableFor gives the id of the file to read, or 0 when no file serves the language. Ids that
    // share a table here agree in their low ten bits: 3082 and 1034 both give 10, and 1025 and
    // 14337 both give 1.
    void tableForFollowsThePrimaryLanguage() {
        QTemporaryDir dir;
        MakeTables(dir.path());
        SetTextTableRoot(dir.path());
        QCOMPARE(TableFor(14337), 14337);
        QCOMPARE(TableFor(1025), 14337);
        QCOMPARE(TableFor(3082), 1034);
        QCOMPARE(TableFor(1034), 1034);
        QCOMPARE(TableFor(1031), 1031);
        QCOMPARE(TableFor(2057), 0);
        QCOMPARE(TableFor(1040), 0);
        // A table stored under the neutral id itself is found as well.
        WriteFile(dir.path() + "/7.txt", "1\tneutral\n");
        SetTextTableRoot(dir.path());
        QCOMPARE(TableFor(3079), 7);
        SetLanguage(3079);
        QCOMPARE(LoadText(1), QStringLiteral("neutral"));
    }

    // Once read, a table is kept. Rewriting 1031.txt changes nothing until SetTextTableRoot is
    // called again, which discards the tables already read.
    void tablesAreReadOnceAndKept() {
        QTemporaryDir dir;
        MakeTables(dir.path());
        SetTextTableRoot(dir.path());
        SetLanguage(1031);
        QCOMPARE(LoadText(1), QStringLiteral("eins"));
        WriteFile(dir.path() + "/1031.txt", "1\tEINS\n");
        QCOMPARE(LoadText(1), QStringLiteral("eins"));
        SetTextTableRoot(dir.path());  // forgets what was read
        QCOMPARE(LoadText(1), QStringLiteral("EINS"));
    }

    // With no English file either, the lookup yields an empty QString instead of failing.
    void missingEnglishGivesEmptyText() {
        QTemporaryDir dir;
        SetTextTableRoot(dir.path());
        SetLanguage(1031);
        QCOMPARE(LoadText(147), QString());
    }

    // Direction follows the table that is shown. 1025 reads the Arabic table, so it is
    // right-to-left. Hebrew 1037 has no table and shows English, so it is not. The no-argument
    // form follows the language last passed to SetLanguage.
    void rightToLeftOnlyForArabic() {
        QVERIFY(IsRightToLeft(14337));
        QVERIFY(IsRightToLeft(1025));
        QVERIFY(!IsRightToLeft(1033));
        QVERIFY(!IsRightToLeft(1034));
        QVERIFY(!IsRightToLeft(2052));
        QVERIFY(!IsRightToLeft(1037));  // Hebrew has no table; English is shown
        SetLanguage(14337);
        QVERIFY(IsRightToLeft());
        QCOMPARE(CurrentLanguage(), 14337);
        SetLanguage(1036);
        QVERIFY(!IsRightToLeft());
    }

    // The country part is ignored except for Chinese: CN and SG give simplified 2052, while TW and
    // HK give traditional 1028. pt_PT still gives 1046. Italian, Dutch and the "C" locale give 0.
    void languageForLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("expected");
        const QList<QPair<const char*, int>> cases = {
            {"ar_EG", 14337}, {"ar_SA", 14337}, {"zh_CN", 2052}, {"zh_SG", 2052}, {"zh_TW", 1028},
            {"zh_HK", 1028},  {"cs_CZ", 1029},  {"en_US", 1033}, {"en_GB", 1033}, {"fr_FR", 1036},
            {"fr_CA", 1036},  {"de_DE", 1031},  {"de_AT", 1031}, {"ja_JP", 1041}, {"ko_KR", 1042},
            {"pt_BR", 1046},  {"pt_PT", 1046},  {"ru_RU", 1049}, {"es_ES", 1034}, {"es_MX", 1034},
            {"tr_TR", 1055},  {"pl_PL", 1045},  {"it_IT", 0},    {"nl_NL", 0},    {"C", 0},
        };
        // Each name doubles as the row's tag and the locale string.
        for (const auto& [name, id] : cases) QTest::newRow(name) << QString(name) << id;
    }
    void languageForLocale() {
        QFETCH(QString, locale);
        QFETCH(int, expected);
        QCOMPARE(LanguageForLocale(QLocale(locale)), expected);
    }

    // The default language comes from the environment of the process.
    void defaultLanguageFromEnvironment_data() {
        // DefaultLanguage is expected to turn an unsupported locale into English 1033. In the
        // LANGUAGE row, "it" has no table, so the next entry, French, wins over LC_ALL's Italian.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<int>("expected");
        QTest::newRow("German") << QString() << QStringLiteral("de_DE.UTF-8") << 1031;
        QTest::newRow("Arabic") << QString() << QStringLiteral("ar_SA.UTF-8") << 14337;
        QTest::newRow("Spanish") << QString() << QStringLiteral("es_AR.UTF-8") << 1034;
        QTest::newRow("Taiwan") << QString() << QStringLiteral("zh_TW.UTF-8") << 1028;
        QTest::newRow("Italian: English") << QString() << QStringLiteral("it_IT.UTF-8") << 1033;
        QTest::newRow("C: English") << QString() << QStringLiteral("C") << 1033;
        QTest::newRow("LANGUAGE list")
            << QStringLiteral("it:fr:de") << QStringLiteral("it_IT.UTF-8") << 1036;
    }
    // The locale comes from the process environment, so a fresh child of this same binary is run
    // instead of changing this process. LANG, LANGUAGE and every LC_ variable are removed, so only
    // the row's values count.
    void defaultLanguageFromEnvironment() {
        QFETCH(QString, language);
        QFETCH(QString, lcAll);
        QFETCH(int, expected);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name == "LANG" || name == "LANGUAGE" || name.startsWith("LC_")) env.remove(name);
        env.insert("LC_ALL", lcAll);
        if (!language.isEmpty()) env.insert("LANGUAGE", language);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--print-default-language"});
        // The child gets 20 seconds; not finishing fails the row.
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        // The child prints one number and a line break, and trimmed drops the break before toInt.
        QCOMPARE(child.readAllStandardOutput().trimmed().toInt(), expected);
    }

  private:
    // Adds an "id" column and one row per LanguageTable entry, named by its number. This gives the
    // per-table tests one row per language.
    static void LanguageRows() {
        QTest::addColumn<int>("id");
        for (const LanguageInfo& language : LanguageTable())
            QTest::newRow(qPrintable(QString::number(language.id))) << language.id;
    }

    // Minimal tables: English holds 1 to 3, with an escaped line break in 3. Arabic under 14337
    // and Spanish under 1034 hold 1 and 2, and German holds only 1. No other language has a file.
    static void MakeTables(const QString& dir) {
        WriteFile(dir + "/1033.txt", "# English\n1\tone\n2\ttwo\n3\tthree\\nlines\n");
        WriteFile(dir + "/14337.txt", QStringLiteral(u"1\tواحد\n2\tاثنان\n").toUtf8());
        WriteFile(dir + "/1034.txt", "1\tuno\n2\tdos\n");
        WriteFile(dir + "/1031.txt", "1\teins\n");
    }
};

// The flag check comes before the test runner. The child only prints DefaultLanguage and exits
// with 0, running no tests. In both branches an application object exists first.
int main(int argc, char** argv) {
    // The child of defaultLanguageFromEnvironment: only the locale question.
    if (argc == 2 && std::strcmp(argv[1], "--print-default-language") == 0) {
        QCoreApplication app(argc, argv);
        std::printf("%d\n", DefaultLanguage());
        return 0;
    }
    QCoreApplication app(argc, argv);
    LoadTextTest test;
    // qExec runs the private slots in declaration order and calls cleanup after each one.
    return QTest::qExec(&test, argc, argv);
}

#include "LoadTextTest.moc"
