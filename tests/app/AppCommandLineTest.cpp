// The desktop player's command line: help and version answered without a
// display (stdout, exit 0), an unknown option refused with the usage (exit 2),
// no display said plainly instead of Qt's abort, and sources kept in order.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "app/AppCommandLine.h"

using namespace zr::app;

namespace {

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// The program with an environment that has no display at all.
Run RunWithoutDisplay(const QStringList& args, const QStringList& extraEnv = {}) {
    // Starting from an empty QProcessEnvironment instead of the system one drops every inherited
    // variable, display settings included, so the program sees only PATH, the copied sanitizer
    // options and the extra entries.
    QProcess p;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    // The sanitizers' settings of the test run hold for the program too.
    const QProcessEnvironment outer = QProcessEnvironment::systemEnvironment();
    // Only variables that are set outside are copied; one that is absent stays unset in the child
    // rather than becoming empty.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (outer.contains(QLatin1String(name)))
            env.insert(QLatin1String(name), outer.value(QLatin1String(name)));
    // Each entry is split at its first '=': "QT_QPA_PLATFORM=offscreen" gives the name
    // QT_QPA_PLATFORM and the value "offscreen"; a value may itself contain '='.
    for (const QString& e : extraEnv) {
        const int eq = e.indexOf(QLatin1Char('='));
        env.insert(e.left(eq), e.mid(eq + 1));
    }
    p.setProcessEnvironment(env);
    // ZR_APP_PATH is a string literal supplied by the build, naming the program under test.
    p.start(QStringLiteral(ZR_APP_PATH), args);
    Run r;
    // If the program has not ended after 60 seconds, r keeps its defaults (exit code -1,
    // CrashExit), so every status and exit-code comparison fails; QProcess's destructor then kills
    // the child.
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    // Both streams are read only after the process has finished and are decoded as UTF-8, so the
    // comparisons see the whole output.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Parse takes only the arguments, with no program name in front, so an empty list is the "nothing"
// case; each QString becomes UTF-8 through toStdString.
std::vector<std::string> ToArgs(const QStringList& args) {
    std::vector<std::string> out;
    for (const QString& a : args) out.push_back(a.toStdString());
    return out;
}

}  // namespace

// Some slots call AppCommandLine::Parse in-process; others run the built program without a display
// and check its exit code, stdout and stderr.
class AppCommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    // When Parse is expected to fail, the later columns are never fetched, so those rows fill them
    // with the plain defaults (speed 4, no sources).
    void parses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<bool>("play");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QStringList>("sources");
        const QStringList none;
        // With no arguments Parse succeeds, and the defaults show: speed 4, no play and no
        // sources.
        QTest::newRow("nothing") << none << true << false << false << false << 4 << none;
        QTest::newRow("help") << QStringList{"--help"} << true << true << false << false << 4
                              << none;
        QTest::newRow("-h") << QStringList{"-h"} << true << true << false << false << 4 << none;
        QTest::newRow("version is no file")
            << QStringList{"--version"} << true << false << true << false << 4 << none;
        // The option value may follow as a separate word ("--speed", "6") or be attached with '='
        // as in the next row; 0 and 6 are accepted and 9 is refused.
        QTest::newRow("play at speed") << QStringList{"--play", "--speed", "6", "card.img"} << true
                                       << false << false << true << 6 << QStringList{"card.img"};
        QTest::newRow("speed=") << QStringList{"--speed=0", "a.avi", "b.avi"} << true << false
                                << false << false << 0 << QStringList{"a.avi", "b.avi"};
        // After "--", even "--help" is kept as a file name, and the sources keep the order they
        // were given in.
        QTest::newRow("after -- a dash is a file")
            << QStringList{"--", "--help", "-x.avi"} << true << false << false << false << 4
            << QStringList{"--help", "-x.avi"};
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << false << false << false << false << 4 << none;
        QTest::newRow("speed out of range")
            << QStringList{"--speed", "9"} << false << false << false << false << 4 << none;
        QTest::newRow("speed not a number")
            << QStringList{"--speed", "x1"} << false << false << false << false << 4 << none;
        QTest::newRow("speed without value")
            << QStringList{"--speed"} << false << false << false << false << 4 << none;
    }
    void parses() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        AppCommandLine line;
        // A refused line must also leave a non-empty error text; what the other getters return
        // after a failure is not checked.
        QCOMPARE(line.Parse(ToArgs(args)), ok);
        if (!ok) {
            QVERIFY(!line.Error().empty());
            return;
        }
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(bool, play);
        QFETCH(int, speed);
        QFETCH(QStringList, sources);
        QCOMPARE(line.HelpAsked(), help);
        QCOMPARE(line.VersionAsked(), version);
        QCOMPARE(line.Play(), play);
        QCOMPARE(line.Speed(), speed);
        QStringList got;
        // QCOMPARE on QStringList checks both the entries and their order.
        for (const auto& s : line.Sources()) got << QString::fromStdString(s);
        QCOMPARE(got, sources);
    }

    // --view names the view to start in: 0 large, 1 medium, 2 small, -1 unset.
    void parsesTheView_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("view");
        // -1 stands for no --view on the line; a given view becomes 0, 1 or 2.
        QTest::newRow("not given") << QStringList{"a.avi"} << true << -1;
        QTest::newRow("large") << QStringList{"--view", "large", "a.avi"} << true << 0;
        QTest::newRow("medium=") << QStringList{"--view=medium"} << true << 1;
        QTest::newRow("small with play") << QStringList{"--play", "--view", "small"} << true << 2;
        QTest::newRow("unknown size") << QStringList{"--view", "huge"} << false << -1;
        // Only the size words are accepted; the number that stands for a size is refused.
        QTest::newRow("a number is no size") << QStringList{"--view=0"} << false << -1;
        QTest::newRow("without value") << QStringList{"--view"} << false << -1;
    }
    void parsesTheView() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(int, view);
        AppCommandLine line;
        QCOMPARE(line.Parse(ToArgs(args)), ok);
        if (!ok) {
            QVERIFY(!line.Error().empty());
            return;
        }
        QCOMPARE(line.View(), view);
        // The file after the option stays a source.
        if (args.contains(QStringLiteral("a.avi"))) QCOMPARE(line.Sources().size(), size_t{1});
    }

    // Before Qt starts, options Qt itself knows (-style, -platform) are left
    // for Qt rather than refused.
    void earlyPassLeavesQtOptionsAlone() {
        AppCommandLine line;
        // The second argument selects the pass made before Qt starts; "-style" and its value are
        // let through, and "--play" after them is still recognised.
        QVERIFY(line.Parse({"-style", "fusion", "--play"}, true));
        QVERIFY(line.Play());
    }

    void helpAndVersionNeedNoDisplay() {
        // Both spellings must print the usage to stdout, exit 0 and write nothing to stderr, even
        // though the environment has no display.
        for (const QString& asked : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const Run r = RunWithoutDisplay({asked});
            QCOMPARE(r.status, QProcess::NormalExit);
            QCOMPARE(r.exitCode, 0);
            // QVERIFY2 prints the actual output when the check fails.
            QVERIFY2(r.out.startsWith(QStringLiteral("usage: zurizo ")), qPrintable(r.out));
            QVERIFY(r.out.contains(QStringLiteral("exit status:")));
            QCOMPARE(r.err, QString());
        }
        const Run v = RunWithoutDisplay({QStringLiteral("--version")});
        QCOMPARE(v.status, QProcess::NormalExit);
        QCOMPARE(v.exitCode, 0);
        // ZURIZO_VERSION comes from the build; the whole of stdout must be that one line with its
        // newline.
        QCOMPARE(v.out, QStringLiteral("zurizo %1\n").arg(QStringLiteral(ZURIZO_VERSION)));
    }

    void noDisplayIsSaidPlainly() {
        // A file argument makes the program need a display; it must end with exit code 1 and a
        // message rather than crash, and NormalExit rules out an abort.
        const Run r = RunWithoutDisplay({QStringLiteral("card.img")});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("no display")), qPrintable(r.err));
    }

    void unknownOptionIsAUsageError() {
        // The offscreen platform gives the program a display, so the exit code 2 and the message
        // come from option parsing and not from the missing display.
        const Run r = RunWithoutDisplay({QStringLiteral("--bogus")},
                                        {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(QStringLiteral("unknown option --bogus")), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("usage: zurizo ")));
    }
};

int main(int argc, char** argv) {
    AppCommandLineTest test;
    // qExec runs every private slot of the test object and hands the command line to QTest for its
    // own options.
    return QTest::qExec(&test, argc, argv);
}

#include "AppCommandLineTest.moc"
