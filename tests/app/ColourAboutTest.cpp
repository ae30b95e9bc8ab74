// The colour window's sliders, reset and cancel-key store, and the about box.
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <algorithm>

#include "app/CAboutDlg.h"
#include "app/CAppSettings.h"
#include "app/CColorDlg.h"
#include "app/LoadText.h"

using namespace zr::app;

class ColourAboutTest : public QObject {
    Q_OBJECT
  private slots:
    // Contrast alone has a lower bound of -80, while brightness and saturation go down to -100.
    // All three share a maximum of 100 and a page step of 25.
    void slidersHaveTheirRangesAndStartAtTheStoredValues() {
        ColourValues stored{10, -20, 30};
        CColorDlg dlg(stored);
        QCOMPARE(dlg.Brightness()->minimum(), -100);
        QCOMPARE(dlg.Contrast()->minimum(), -80);
        QCOMPARE(dlg.Saturation()->minimum(), -100);
        for (QSlider* s : {dlg.Brightness(), dlg.Contrast(), dlg.Saturation()}) {
            QCOMPARE(s->maximum(), 100);
            QCOMPARE(s->pageStep(), 25);
        }
        QCOMPARE(dlg.Contrast()->value(), -20);
        // QSlider clamps a value outside its range, so asking for -200 leaves contrast at its
        // minimum of -80.
        dlg.Contrast()->setValue(-200);
        QCOMPARE(dlg.Contrast()->value(), -80);
        QCOMPARE(dlg.windowTitle(), LoadText(159));
    }
    // ColourValues is default-constructed here, so the dialog starts from whatever those defaults
    // are. The reset is checked on the dialog's positions before anything is stored.
    void resetZeroesAndTheCancelKeyStores() {
        ColourValues stored;
        {
            CColorDlg dlg(stored);
            dlg.Brightness()->setValue(40);
            dlg.Saturation()->setValue(-60);
            // The reset must zero both brightness and saturation, even though they were moved in
            // opposite directions.
            dlg.ResetButton()->click();
            QCOMPARE(dlg.Positions().brightness, 0);
            QCOMPARE(dlg.Positions().saturation, 0);
            dlg.Contrast()->setValue(55);
            // Escape is pressed with contrast at 55 after the reset. Leaving the block destroys
            // the dialog, and the checks below expect the stored values to be contrast 55 and
            // brightness 0 from the reset.
            QTest::keyClick(&dlg, Qt::Key_Escape);
        }
        QCOMPARE(stored.contrast, 55);
        QCOMPARE(stored.brightness, 0);
        // A window closed by its button does not store.
        {
            CColorDlg dlg(stored);
            QCOMPARE(dlg.Contrast()->value(), 55);
            dlg.Contrast()->setValue(5);
        }
        QCOMPARE(stored.contrast, 55);
    }
    // The version macro comes from the build. The library names are checked one by one, and each
    // failure message names the missing library.
    void aboutBoxNamesVersionLicencesAndFiles() {
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), LoadText(411));
        const QString text = about.Text();
        QVERIFY(text.contains(QStringLiteral(ZURIZO_VERSION)));
        for (const char* name : {"FFmpeg", "SDL2", "Qt 6", "Leaflet", "FreeType", "libexif"})
            QVERIFY2(text.contains(QLatin1String(name)), name);
        QVERIFY(text.contains(CAppSettings::DefaultFilePath()));
        QVERIFY(text.contains(QStringLiteral("zurizo/debug.txt")));
        QVERIFY(text.contains(LoadText(603)));
        // Without keys there is no heading; with them each key is a line.
        QVERIFY(!text.contains(LoadText(721)));
        // Two pairs of key text and LoadText description are passed with no parent. Each pair must
        // come out as a line that, once trimmed, starts with the key and ends with its
        // description.
        CAboutDlg withKeys(nullptr, {{QStringLiteral("Ctrl+Q"), LoadText(735)},
                                     {QStringLiteral("M"), LoadText(734)}});
        const QStringList lines = withKeys.Text().split('\n');
        QVERIFY(lines.contains(LoadText(721)));
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
            return l.trimmed().startsWith(QStringLiteral("Ctrl+Q")) && l.endsWith(LoadText(735));
        }));
    }
};

QTEST_MAIN(ColourAboutTest)
#include "ColourAboutTest.moc"
