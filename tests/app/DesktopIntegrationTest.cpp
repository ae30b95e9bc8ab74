// The program as a desktop application: its identity (desktop entry name and
// window icon), the entry, metainfo and MIME type agreeing on one id, card
// images recognised by the MIME type we install, and the manual pages and
// bash completion made from the help agreeing with it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/CZURIZOApp.h"

using namespace zr::app;

namespace {

// Source and build directories come from compile definitions, so the checks read the files from
// the tree and the build output rather than from an installed copy.
const QString kSource = QStringLiteral(ZR_SOURCE_DIR);
const QString kBuild = QStringLiteral(ZR_BINARY_DIR);
const QString kId = QString::fromLatin1(CZURIZOApp::kDesktopId);

// A file that cannot be opened reads as an empty string, so the later contains checks fail instead
// of the read aborting.
QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

struct Output {
    int code = -1;
    QString out;
    QString err;
};

// Each child gets two minutes (120000 ms). A timeout returns the default Output with code -1 and
// no text, and so does a crash, because an abnormal exit maps to -1.
Output Run(const QString& program, const QStringList& args,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Output o;
    if (!p.waitForFinished(120000)) return o;
    o.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

QString Cli() {
    return kBuild + QStringLiteral("/src/cli/zurizo-cli");
}

// The usage lines of the commands in `zurizo-cli --help` (both lists).
QStringList CommandUsages() {
    // A line ending in "commands:" or starting with "development commands" opens a list, and any
    // unindented non-empty line closes it. Inside a list, only lines indented by exactly two
    // spaces count as usages. For example, "  backup IMAGE" yields "backup IMAGE", while
    // deeper-indented description lines are skipped.
    QStringList usages;
    bool inList = false;
    for (const QString& line : Run(Cli(), {QStringLiteral("--help")}).out.split('\n')) {
        if (line.endsWith(QLatin1String("commands:")) ||
            line.startsWith(QLatin1String("development commands"))) {
            inList = true;
        } else if (!line.startsWith(QLatin1Char(' ')) && !line.isEmpty()) {
            inList = false;
        } else if (inList && line.startsWith(QLatin1String("  ")) && line.size() > 2 &&
                   line[2] != QLatin1Char(' ')) {
            usages << line.mid(2);
        }
    }
    return usages;
}

QStringList OptionsIn(const QString& usage) {
    // The pattern is static, so it is compiled once for all calls. It matches long options only;
    // single-dash options and the value words after them are not captured.
    static const QRegularExpression option(QStringLiteral("--[a-z0-9][a-z0-9-]*"));
    QStringList found;
    // Duplicates are dropped while first-seen order is kept. For example, "--size N --size M"
    // gives just "--size".
    for (const auto& m : option.globalMatch(usage))
        if (!found.contains(m.captured())) found << m.captured();
    return found;
}

// What the installed completion offers for the words typed so far.
QStringList Complete(const QStringList& words) {
    QStringList quoted;
    // Every word is wrapped in single quotes so that an empty word still becomes an element of
    // COMP_WORDS. For example, {"zurizo-cli", ""} becomes ('zurizo-cli' '').
    for (const QString& w : words) quoted << QLatin1Char('\'') + w + QLatin1Char('\'');
    // The script sources the built completion script, sets the word array, and sets the cursor
    // index to the last word. It then calls the completion function and prints each reply on its
    // own line. For two words, COMP_CWORD is 1.
    const QString script =
        QStringLiteral(
            "source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _zurizo_cli; "
            "printf '%s\\n' \"${COMPREPLY[@]}\"")
            .arg(kBuild + QStringLiteral("/desktop/zurizo-cli.bash"), quoted.join(' '))
            .arg(words.size() - 1);
    // SkipEmptyParts turns an empty COMPREPLY into an empty list, and sorting makes the comparison
    // independent of the order in which the completion offers its words.
    QStringList got = Run(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script})
                          .out.split('\n', Qt::SkipEmptyParts);
    got.sort();
    return got;
}

}  // namespace

class DesktopIntegrationTest : public QObject {
    Q_OBJECT

  private slots:
    // SetIdentity runs before any check. The icon must render at 16, 32 and 64 pixels at the
    // requested size, with a centre pixel that is not fully transparent.
    void identityNamesTheDesktopEntryAndHasAnIcon() {
        CZURIZOApp::SetIdentity();
        QCOMPARE(QGuiApplication::desktopFileName(), kId);
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 32, 64}) {
            const QImage picture = icon.pixmap(size, size).toImage();
            QCOMPARE(picture.size(), QSize(size, size));
            QVERIFY(picture.pixelColor(size / 2, size / 2).alpha() > 0);
        }
    }

    // The entry, the metainfo, the icon and the MIME type use one id, and
    // the entry offers the player for AVI files and card images.
    void entryMetainfoAndMimeTypeAgree() {
        const QString dir = kSource + QStringLiteral("/resources/desktop/");
        QHash<QString, QString> entry;
        // Keys and values are split at the first '='. Lines without one, or starting with it, are
        // skipped, and a repeated key keeps its last value.
        for (const QString& line : ReadText(dir + kId + QStringLiteral(".desktop")).split('\n'))
            if (const int eq = line.indexOf(QLatin1Char('=')); eq > 0)
                entry.insert(line.left(eq), line.mid(eq + 1));
        QCOMPARE(entry.value(QStringLiteral("Icon")), kId);
        // The trailing space requires the command to be exactly zurizo followed by arguments, not
        // some longer program name.
        QVERIFY(entry.value(QStringLiteral("Exec")).startsWith(QLatin1String("zurizo ")));
        const QStringList types =
            entry.value(QStringLiteral("MimeType")).split(';', Qt::SkipEmptyParts);
        QVERIFY2(types.contains(QStringLiteral("video/x-msvideo")), qPrintable(types.join(';')));
        QVERIFY(types.contains(QStringLiteral("application/x-zurizo-card-image")));
        QVERIFY(types.contains(QStringLiteral("application/x-raw-disk-image")));

        const QString meta = ReadText(dir + kId + QStringLiteral(".metainfo.xml"));
        QVERIFY(meta.contains(QStringLiteral("<id>%1</id>").arg(kId)));
        QVERIFY(meta.contains(
            QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(kId)));
        QVERIFY(meta.contains(QStringLiteral("<release version=\"%1\"").arg(ZURIZO_VERSION)));
        QVERIFY(meta.contains(QStringLiteral("<screenshot type=\"default\">")));
        QVERIFY(ReadText(dir + kId + QStringLiteral(".mime.xml"))
                    .contains(QStringLiteral("type=\"application/x-zurizo-card-image\"")));
        // A missing PNG loads as a null image of size 0x0, so the size comparison also catches
        // absent icons.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QImage png(kBuild +
                             QStringLiteral("/desktop/icons/%1x%1/%2.png").arg(size).arg(kId));
            QCOMPARE(png.size(), QSize(size, size));
        }
    }

    // Through the MIME database built from our package file alone, a card
    // image made by the recorder's layout is a card image; a plain FAT image
    // and an AVI file are not.
    void cardImagesAreRecognisedByTheirContent() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // update-mime-database reads package files from mime/packages under the folder it is
        // given, so the copy must sit at that depth.
        const QString packages = dir.path() + QStringLiteral("/share/mime/packages");
        QVERIFY(QDir().mkpath(packages));
        QVERIFY(QFile::copy(
            kSource + QStringLiteral("/resources/desktop/") + kId + QStringLiteral(".mime.xml"),
            packages + QLatin1Char('/') + kId + QStringLiteral(".xml")));
        // The system's own types (raw disk images, AVI) beside ours.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The temporary share folder comes first and /usr/share second, so the system's own types
        // are still known. XDG_DATA_HOME points to a folder that does not exist, so the user's own
        // MIME data cannot change the result.
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   dir.path() + QStringLiteral("/share:/usr/share"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/none"));
        const Output update = Run(QStringLiteral("update-mime-database"),
                                  {dir.path() + QStringLiteral("/share/mime")}, env);
        // Any output on stderr, including warnings, counts as a failure of the package file.
        QVERIFY2(update.code == 0 && update.err.isEmpty(), qPrintable(update.err));
        // The space in the file name checks that paths with spaces survive both the CLI and the
        // MIME lookup.
        const QString card = dir.path() + QStringLiteral("/my card.img");
        QCOMPARE(Run(Cli(), {QStringLiteral("make-demo-card"), card, QStringLiteral("--size"),
                             QStringLiteral("4G"), QStringLiteral("--recordings"),
                             QStringLiteral("1"), QStringLiteral("--seconds"), QStringLiteral("1")})
                     .code,
                 0);
        const QString plain = dir.path() + QStringLiteral("/plain.img");
        {
            QFile f(plain);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // This is one 512-byte sector carrying the FAT16 boot-sector volume label at offset 43
            // and the file-system type at offset 54. It is enough to look like a plain FAT image.
            QByteArray sector(512, '\0');
            sector.replace(43, 11, "NO NAME    ");
            sector.replace(54, 8, "FAT16   ");
            f.write(sector);
        }
        // A fresh process of this test reads the database from those folders.
        // By content: by name alone "*.img" is any raw disk image, which the
        // entry offers the player for as well.
        const Output byMagic = Run(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--mime-of"), card, plain}, env);
        QCOMPARE(byMagic.code, 0);
        const QStringList types = byMagic.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(types.size(), 2);
        QCOMPARE(types[0], QStringLiteral("application/x-zurizo-card-image"));
        // The plain image only has to differ from the card type, and the failure message prints
        // what it was detected as.
        QVERIFY2(types[1] != types[0], qPrintable(types[1]));
    }

    void manualPagesSayWhatTheHelpSays() {
        const Output man =
            Run(QStringLiteral("man"),
                {QStringLiteral("-l"), kBuild + QStringLiteral("/desktop/zurizo-cli.1")}, [] {
                    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
                    e.insert(QStringLiteral("MANWIDTH"), QStringLiteral("400"));
                    e.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
                    return e;
                }());
        QCOMPARE(man.code, 0);
        const QString text =
            QString(man.out).replace(QRegularExpression(QStringLiteral(".\\x08")), QString());
        const QStringList usages = CommandUsages();
        // Requiring at least 20 usages stops a help parser that finds nothing from passing
        // vacuously.
        QVERIFY(usages.size() >= 20);
        for (const QString& usage : usages) QVERIFY2(text.contains(usage), qPrintable(usage));
        for (const char* status : {"EXIT STATUS", "not confirmed", "usage: an unknown command"})
            QVERIFY2(text.contains(QLatin1String(status)), status);
        const Output gui =
            Run(QStringLiteral("man"),
                {QStringLiteral("-l"), kBuild + QStringLiteral("/desktop/zurizo.1")});
        QCOMPARE(gui.code, 0);
        QVERIFY(gui.out.contains(QStringLiteral("--version")));
        QVERIFY(gui.out.contains(QStringLiteral("EXIT STATUS")));
    }

    // The completion offers every command and, after a command, exactly the
    // options of its usage line (and --help); channel values are completed.
    void bashCompletionOffersCommandsAndTheirOptions() {
        QStringList names;
        // The command name is the first space-separated word of each usage. The top-level
        // completion must offer exactly these names plus --help and --version.
        for (const QString& usage : CommandUsages()) names << usage.section(' ', 0, 0);
        QStringList expected = names;
        expected << QStringLiteral("--help") << QStringLiteral("--version");
        expected.sort();
        QCOMPARE(Complete({QStringLiteral("zurizo-cli"), QString()}), expected);
        for (const QString& usage : CommandUsages()) {
            QStringList options = OptionsIn(usage);
            options << QStringLiteral("--help");
            options.sort();
            // A positional word and a partial "--" are typed after each command. The offer must be
            // exactly that usage's options plus --help, sorted the same way.
            QCOMPARE(Complete({QStringLiteral("zurizo-cli"), usage.section(' ', 0, 0),
                               QStringLiteral("x.img"), QStringLiteral("--")}),
                     options);
        }
        QCOMPARE(Complete({QStringLiteral("zurizo-cli"), QStringLiteral("backup"),
                           QStringLiteral("--channel"), QString()}),
                 (QStringList{"both", "left", "right"}));
        // The prefix "sn" must narrow the commands down to snapshot alone.
        QCOMPARE(Complete({QStringLiteral("zurizo-cli"), QStringLiteral("sn")}),
                 QStringList{QStringLiteral("snapshot")});
    }
};

int main(int argc, char** argv) {
    // "--mime-of FILE...": the MIME type of each file, one a line.
    if (argc > 2 && QByteArray(argv[1]) == "--mime-of") {
        QCoreApplication app(argc, argv);
        QMimeDatabase db;
        // MatchContent ignores the file name, so ".img" cannot decide the type. One name is
        // printed per line, in argument order.
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", qPrintable(db.mimeTypeForFile(QString::fromLocal8Bit(argv[i]),
                                                              QMimeDatabase::MatchContent)
                                               .name()));
        return 0;
    }
    // The regular test run needs a QApplication because the icon and window-icon checks use GUI
    // classes.
    QApplication app(argc, argv);
    DesktopIntegrationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "DesktopIntegrationTest.moc"
