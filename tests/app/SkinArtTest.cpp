// The compiled-in artwork: every picture the window asks for by number is
// there, Qt's SVG renderer reads it without complaint, and it has the shape
// the widgets rely on (strip of four distinct state cells, 16 px list
// pictures, eight compass directions).
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

namespace {

// Filled by CollectSvgWarnings; each test that checks it clears it before loading its picture and
// requires it to be empty at the end.
QStringList g_svgWarnings;

// Keeps the text of non-debug messages whose category starts with "qt.svg". While it is installed
// it replaces Qt's own handler, so no message is printed and all others are dropped.
void CollectSvgWarnings(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
    if (type != QtDebugMsg && ctx.category && QByteArray(ctx.category).startsWith("qt.svg"))
        g_svgWarnings << text;
}

// Renders the rectangle `cell` (in the picture's own units) into an image of
// `pixels` device pixels.
QImage RenderCell(QSvgRenderer& svg, const QRectF& cell, const QSize& pixels) {
    // Premultiplied ARGB, filled transparent, so IsBlank and EdgeIsClear can judge the picture by
    // alpha alone.
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // This changes the renderer's own state, so it stays set for later renders; each call sets it
    // again before drawing.
    svg.setViewBox(cell);
    QPainter painter(&img);
    // The view box is stretched over the whole image, so the chosen cell fills every pixel of it.
    svg.render(&painter);
    painter.end();
    return img;
}

// Renders the rectangle `cell` of a picture whose units are pixels.
QImage RenderCell(QSvgRenderer& svg, const QRectF& cell, int scale) {
    // For example, a 24x24 cell at scale 2 gives a 48x48 image, as on a screen at twice the pixel
    // ratio.
    return RenderCell(svg, cell, (cell.size() * scale).toSize());
}

// Whether the outermost ring of pixels of `img` is clear: what is drawn stays
// inside its cell, so no state bleeds into its neighbour or is cut off.
bool EdgeIsClear(const QImage& img) {
    // Checks only the border: the top and bottom rows first, then the left and right columns.
    const int w = img.width(), h = img.height();
    for (int x = 0; x < w; ++x)
        if (qAlpha(img.pixel(x, 0)) != 0 || qAlpha(img.pixel(x, h - 1)) != 0) return false;
    for (int y = 0; y < h; ++y)
        if (qAlpha(img.pixel(0, y)) != 0 || qAlpha(img.pixel(w - 1, y)) != 0) return false;
    return true;
}

// True only when every pixel has zero alpha.
bool IsBlank(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0) return false;
    return true;
}

}  // namespace

class SkinArtTest : public QObject {
    Q_OBJECT

  private slots:
    // Installed once for the whole run and removed after the last test.
    void initTestCase() { qInstallMessageHandler(CollectSvgWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    // There are 27 strips of 24x24 cells, three of 40x16 and one of 16x16. The expected default
    // size is four cells wide, so a 24x24 cell means a 96x24 strip.
    void ButtonStripHasFourDistinctStates_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("cell");
        const QSize square(24, 24);
        for (const char* n :
             {"162", "149", "152", "153", "160", "159", "1005", "154",        "161",
              "155", "151", "189", "198", "196", "195", "177",  "178",        "179",
              "204", "246", "256", "257", "258", "273", "274",  "fullscreen", "volume"})
            QTest::newRow(n) << QString(n) << square;
        for (const char* n : {"202", "203", "ratio"})
            QTest::newRow(n) << QString(n) << QSize(40, 16);
        QTest::newRow("224") << QString("224") << QSize(16, 16);
    }

    void ButtonStripHasFourDistinctStates() {
        QFETCH(QString, name);
        QFETCH(QSize, cell);
        g_svgWarnings.clear();
        QSvgRenderer svg(QStringLiteral(":/skin/%1.svg").arg(name));
        QVERIFY2(svg.isValid(), qPrintable(name));
        // The whole picture must be exactly four cells side by side in one row.
        QCOMPARE(svg.defaultSize(), QSize(cell.width() * 4, cell.height()));
        // Each cell is rendered at 1x and at 2x, and every check below must hold at both scales.
        for (int scale : {1, 2}) {
            QList<QImage> states;
            for (int i = 0; i < 4; ++i) {
                // Cell i starts at i times the cell width; state 2 of a 24-px strip covers x 48 to
                // 72.
                const QRectF r(i * cell.width(), 0, cell.width(), cell.height());
                states << RenderCell(svg, r, scale);
                QVERIFY(!IsBlank(states.back()));
                QVERIFY2(
                    EdgeIsClear(states.back()),
                    qPrintable(QString("%1: state %2 touches its cell's edge").arg(name).arg(i)));
            }
            // Compares all six pairs of the four states, so no two states may render identically.
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    QVERIFY2(
                        states[a] != states[b],
                        qPrintable(
                            QString("%1: states %2 and %3 look the same").arg(name).arg(a).arg(b)));
        }
        // Covers warnings raised while loading and while rendering at both scales.
        QVERIFY2(g_svgWarnings.isEmpty(), qPrintable(g_svgWarnings.join('\n')));
    }

    void ListStatePicturesSitInSixteenPixelCells() {
        QSvgRenderer svg(QStringLiteral(":/skin/165.svg"));
        QVERIFY(svg.isValid());
        // Eight 16-px cells: cells 0, 6 and 7 must be empty, and cells 1 to 5 must be drawn and
        // differ from one another.
        QCOMPARE(svg.defaultSize(), QSize(128, 16));
        QList<QImage> cells;
        for (int i = 0; i < 8; ++i) cells << RenderCell(svg, QRectF(16 * i, 0, 16, 16), 1);
        for (int i : {0, 6, 7}) QVERIFY2(IsBlank(cells[i]), qPrintable(QString::number(i)));
        for (int a = 1; a <= 5; ++a) {
            QVERIFY2(!IsBlank(cells[a]), qPrintable(QString::number(a)));
            for (int b = a + 1; b <= 5; ++b) QVERIFY(cells[a] != cells[b]);
        }
    }

    void CompassShowsEightDirections() {
        QList<QImage> pictures;
        // Eight separate 32x32 files, numbered 248 to 255. Each of the 28 pairs must render
        // differently.
        for (int id = 248; id <= 255; ++id) {
            QSvgRenderer svg(QStringLiteral(":/skin/%1.svg").arg(id));
            QVERIFY(svg.isValid());
            QCOMPARE(svg.defaultSize(), QSize(32, 32));
            pictures << RenderCell(svg, QRectF(0, 0, 32, 32), 1);
        }
        for (int a = 0; a < 8; ++a)
            for (int b = a + 1; b < 8; ++b) QVERIFY(pictures[a] != pictures[b]);
    }

    void OtherPicturesHaveTheirSizes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // Each row gives a file name and the default size its picture must declare.
        QTest::newRow("seek 640") << "341" << QSize(640, 11);
        QTest::newRow("seek 848") << "342" << QSize(848, 11);
        QTest::newRow("seek 1280") << "343" << QSize(1280, 11);
        for (const char* n : {"344", "345", "346", "192", "194"})
            QTest::newRow(n) << QString(n) << QSize(11, 11);
        QTest::newRow("channel") << "190" << QSize(100, 11);
        QTest::newRow("active channel") << "191" << QSize(100, 11);
        QTest::newRow("satellite") << "200" << QSize(32, 32);
        QTest::newRow("no fix") << "201" << QSize(32, 32);
        QTest::newRow("no heading") << "compass-none" << QSize(32, 32);
        QTest::newRow("g-sensor tile") << "223" << QSize(200, 40);
        QTest::newRow("background") << "148" << QSize(1280, 832);
        QTest::newRow("logo") << "199" << QSize(132, 28);
        QTest::newRow("small icon") << "133" << QSize(16, 16);
        QTest::newRow("icon") << "zurizo" << QSize(256, 256);
    }

    void OtherPicturesHaveTheirSizes() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        g_svgWarnings.clear();
        QSvgRenderer svg(QStringLiteral(":/skin/%1.svg").arg(name));
        QVERIFY2(svg.isValid(), qPrintable(name));
        QCOMPARE(svg.defaultSize(), size);
        // Renders the file's own view box at its declared size; the result must contain at least
        // one visible pixel.
        QVERIFY(!IsBlank(RenderCell(svg, svg.viewBoxF(), size)));
        QVERIFY2(g_svgWarnings.isEmpty(), qPrintable(g_svgWarnings.join('\n')));
    }
};

QTEST_MAIN(SkinArtTest)
#include "SkinArtTest.moc"
