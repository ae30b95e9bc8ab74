// Skinned buttons and bitmap sliders: the four states of a strip, the
// replacement bitmaps beside the program, artwork rendered for the device
// pixel ratio, accessible names, and the sliders' drag and release signals.
#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/CBitmapSlider.h"
#include "app/CSkinButton.h"
#include "app/SkinPictures.h"

using namespace zr::app;

namespace {

const QColor kStateColours[4] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200),
                                 QColor(90, 90, 90)};

// A strip of four cells w x h, each filled with its state's colour.
QImage Strip(int w, int h) {
    QImage image(4 * w, h, QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.setPixelColor(i * w + x, y, kStateColours[i]);
    return image;
}

QColor Centre(QWidget& w) {
    const QImage shot = w.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

}  // namespace

class SkinWidgetsTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void ReplaceableNames();
    void ReplacementBitmapShowsItsFourStates();
    void ArtworkIsCompiledInAndRenderedForTheRatio();
    void StatePicturesAreSixteenPixelCells();
    void AccessibleNameFollowsTheToolTip();
    void SliderDragSendsMovingThenReleased();
    void SliderKeysAndDisable();
    void SliderRepaintsOnlyWhenTheThumbMoves();

  private:
    QTemporaryDir m_dir;
    QString m_oldCurrent;
};

void SkinWidgetsTest::init() {
    m_oldCurrent = QDir::currentPath();
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void SkinWidgetsTest::cleanup() {
    QDir(m_dir.path() + "/UI").removeRecursively();
    QDir::setCurrent(m_oldCurrent);
}

void SkinWidgetsTest::ReplaceableNames() {
    const struct {
        int bitmap;
        const char* file;
    } names[] = {{162, "UI/Open.bmp"},
                 {149, "UI/Stop.bmp"},
                 {152, "UI/Pause.bmp"},
                 {153, "UI/Play.bmp"},
                 {154, "UI/Save.bmp"},
                 {155, "UI/Min.bmp"},
                 {159, "UI/Next.bmp"},
                 {160, "UI/Back.bmp"},
                 {151, "UI/Exit.bmp"},
                 {161, "UI/ToolBox.bmp"},
                 {1005, "UI/Snapshot.bmp"},
                 {189, "UI/Delete.bmp"},
                 {148, "UI/bg.bmp"},
                 {198, ""},
                 {165, ""}};
    for (const auto& n : names) QCOMPARE(SkinPictures::ReplacementFile(n.bitmap), QString(n.file));
}

void SkinWidgetsTest::ReplacementBitmapShowsItsFourStates() {
    QVERIFY(QDir().mkdir("UI"));
    QVERIFY(Strip(30, 20).save("UI/Open.bmp", "BMP"));
    CSkinButton b(32786);
    QVERIFY(b.SetPicture(162));
    QCOMPARE(b.sizeHint(), QSize(30, 20));  // one cell of the replacement
    QCOMPARE(b.size(), QSize(30, 20));
    b.show();
    QCOMPARE(b.CurrentState(), CSkinButton::kNormal);
    QCOMPARE(Centre(b), kStateColours[0]);
    b.setAttribute(Qt::WA_UnderMouse, true);
    QCOMPARE(b.CurrentState(), CSkinButton::kHover);
    QCOMPARE(Centre(b), kStateColours[1]);
    b.setDown(true);
    QCOMPARE(b.CurrentState(), CSkinButton::kPressed);
    QCOMPARE(Centre(b), kStateColours[2]);
    b.setDown(false);
    b.setCheckable(true);
    b.setChecked(true);  // a checked button shows the pressed cell
    QCOMPARE(Centre(b), kStateColours[2]);
    b.setEnabled(false);
    QCOMPARE(b.CurrentState(), CSkinButton::kDisabled);
    QCOMPARE(Centre(b), kStateColours[3]);

    // Another bitmap without a replacement comes from the artwork.
    QVERIFY(b.SetPicture(149));
    QCOMPARE(b.sizeHint(), QSize(24, 24));
}

void SkinWidgetsTest::ArtworkIsCompiledInAndRenderedForTheRatio() {
    // Every button picture of the layout exists as a 4-cell strip.
    const int buttons[] = {162, 149, 152, 153, 160, 159, 1005, 154, 161, 155, 151, 189,
                           198, 196, 195, 177, 178, 179, 204,  246, 256, 257, 258, 273};
    for (int bitmap : buttons) {
        const QPixmap strip = SkinPictures::Load(bitmap, 1.0);
        QVERIFY2(!strip.isNull(), qPrintable(QString::number(bitmap)));
        QCOMPARE(strip.width() % 4, 0);
        CSkinButton b;
        QVERIFY(b.SetPicture(bitmap));
        QCOMPARE(b.sizeHint(), QSize(24, 24));
    }
    // At 200 % the strip has twice the pixels and the same logical size.
    const QPixmap sharp = SkinPictures::Load(162, 2.0);
    QCOMPARE(sharp.size(), QSize(192, 48));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    QCOMPARE(SkinPictures::LogicalSize(sharp), QSize(96, 24));
    const QPixmap cell = SkinPictures::StripPart(sharp, 3, 4);
    QCOMPARE(cell.size(), QSize(48, 48));
    QCOMPARE(SkinPictures::LogicalSize(cell), QSize(24, 24));
    // The cells differ: hover and disabled are not the normal picture.
    const QImage normal = SkinPictures::StripPart(sharp, 0, 4).toImage();
    QVERIFY(normal != SkinPictures::StripPart(sharp, 1, 4).toImage());
    QVERIFY(normal != cell.toImage());
    // Unknown numbers give nothing, and the button falls back to a frame.
    QVERIFY(SkinPictures::Load(99999, 1.0).isNull());
    CSkinButton none;
    QVERIFY(!none.SetPicture(99999));
    QCOMPARE(none.sizeHint(), QSize(24, 24));
}

void SkinWidgetsTest::StatePicturesAreSixteenPixelCells() {
    for (int i = 0; i < 8; ++i) {
        const QPixmap p = SkinPictures::StatePicture(i, 1.0);
        QCOMPARE(p.size(), QSize(16, 16));
    }
    QVERIFY(SkinPictures::StatePicture(8, 1.0).isNull());
    QVERIFY(SkinPictures::StatePicture(-1, 1.0).isNull());
    // The padlock (1) is not the empty cell (0).
    QVERIFY(SkinPictures::StatePicture(0, 1.0).toImage() !=
            SkinPictures::StatePicture(1, 1.0).toImage());
}

void SkinWidgetsTest::AccessibleNameFollowsTheToolTip() {
    CSkinButton b(1001);
    b.SetTip(QStringLiteral("Stop"));
    QCOMPARE(b.accessibleName(), QStringLiteral("Stop"));
    // A plain tool tip change (the play button's Play/Pause) follows too.
    b.setToolTip(QStringLiteral("Play"));
    QCOMPARE(b.accessibleName(), QStringLiteral("Play"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&b);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Play"));
    QCOMPARE(a->role(), QAccessible::Button);
}

void SkinWidgetsTest::SliderDragSendsMovingThenReleased() {
    CBitmapSlider s(1088);
    s.SetPictures(341, 344);
    s.setRange(0, 100);
    s.resize(211, 11);  // thumb 11 wide: 200 pixels of travel, 2 pixels a step
    s.show();
    QSignalSpy moving(&s, &CBitmapSlider::moving);
    QSignalSpy released(&s, &CBitmapSlider::released);
    // Press at x = 105 (thumb centre over 100 pixels of travel = 50).
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(105, 5));
    QVERIFY(s.Dragging());
    QCOMPARE(moving.count(), 1);
    QCOMPARE(moving.at(0).at(0).toInt(), 50);
    QTest::mouseMove(&s, QPoint(145, 5));
    QCOMPARE(moving.count(), 2);
    QCOMPARE(moving.at(1).at(0).toInt(), 70);
    QCOMPARE(released.count(), 0);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(145, 5));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), 70);
    QVERIFY(!s.Dragging());
    QCOMPARE(s.value(), 70);
    QCOMPARE(s.ThumbPosition(), 140);
    // Beyond the ends the value stays in range.
    QCOMPARE(s.ValueAt(-50), 0);
    QCOMPARE(s.ValueAt(500), 100);
    // A disabled slider ignores the mouse.
    s.setEnabled(false);
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(10, 5));
    QCOMPARE(moving.count(), 2);
    QCOMPARE(s.value(), 70);
}

void SkinWidgetsTest::SliderKeysAndDisable() {
    CBitmapSlider s(1090);
    s.SetPictures(190, 192);
    s.SetActivePictures(191, 194);
    s.setRange(0, 10);
    s.setValue(5);
    s.resize(100, 11);
    s.show();
    QSignalSpy moving(&s, &CBitmapSlider::moving);
    QSignalSpy released(&s, &CBitmapSlider::released);
    QTest::keyClick(&s, Qt::Key_Right);
    QCOMPARE(s.value(), 6);
    QCOMPARE(moving.count(), 1);
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), 6);
    // Disabled in the middle of a drag (a reset): the drag ends with a release.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(50, 5));
    QVERIFY(s.Dragging());
    s.setEnabled(false);
    QVERIFY(!s.Dragging());
    QCOMPARE(released.count(), 2);
    const QImage shot = s.grab().toImage();
    QCOMPARE(shot.size(), QSize(100, 11));
}

namespace {
// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};
}  // namespace

// Playback sets the seek slider's value every frame; the slider repaints
// (and with it the window's backdrop under it) only when the thumb moves.
void SkinWidgetsTest::SliderRepaintsOnlyWhenTheThumbMoves() {
    CBitmapSlider s(1088);
    s.SetPictures(341, 344);
    s.setRange(0, 2000);
    s.resize(211, 11);  // 200 pixels of travel: the thumb moves every 10 values
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    PaintCounter counter;
    s.installEventFilter(&counter);
    QTRY_COMPARE(s.ThumbPosition(), 0);
    QCoreApplication::processEvents();
    counter.paints = 0;
    for (int v = 1; v <= 9; ++v) s.setValue(v);
    QCoreApplication::processEvents();
    QCOMPARE(s.value(), 9);
    QCOMPARE(counter.paints, 0);
    s.setValue(10);
    QTRY_VERIFY(counter.paints >= 1);
    QCOMPARE(s.ThumbPosition(), 1);
    // What is painted is where the thumb is now.
    const QImage moved = s.grab().toImage();
    s.setValue(0);
    QTRY_VERIFY(counter.paints >= 2);
    QVERIFY(s.grab().toImage() != moved);
}

QTEST_MAIN(SkinWidgetsTest)
#include "SkinWidgetsTest.moc"
