// Window layout: the rectangles of every view mode on the screens the
// recorder's users have (1024 x 768, 1280 x 720, 800 x 600, large ones),
// worked out by hand from the layout rules; then the same layout applied to
// real widgets on the offscreen screen.
#include <QProgressBar>
#include <QTest>
#include <QWidget>

#include "app/CBitmapSlider.h"
#include "app/CFileListCtrl.h"
#include "app/CObjLayout.h"
#include "app/CRecordGrid.h"
#include "app/CSkinButton.h"
#include "app/LayoutGeometry.h"

using namespace zr::app;

namespace {

struct Expected {
    const char* name;
    LayoutInput in;
    LayoutRect body, view, progress, slider, list, grid;
    bool listShown, gridShown;
    std::array<int, 5> columns;  // only checked with the list shown
    int sliderChannel, sliderThumb;
};

LayoutInput Input(int mode, int sw, int sh, int x = 0, int y = 0) {
    LayoutInput in;
    in.viewMode = mode;
    in.screen = {sw, sh};
    in.windowX = x;
    in.windowY = y;
    return in;
}

QString Text(const LayoutRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
}

#define CHECK_RECT(actual, expected)                                                          \
    QVERIFY2((actual) == (expected),                                                          \
             qPrintable(QStringLiteral("%1: %2 is %3, expected %4")                           \
                            .arg(QLatin1String(x.name), QLatin1String(#actual), Text(actual), \
                                 Text(expected))))

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void ViewSizesOfTheModes();
    void WindowHeightFollowsTheScreen();
    void RectanglesPerModeAndScreen();
    void ButtonRowsPackAgainstTheRightEdge();
    void ViewButtonsOnlyOnLargeScreens();
    void FloatingWindowsInLargeViewAndDocked();
    void DockedGSensorMakesRoomExceptOn1024x768();
    void AppliedToWidgets();
};

void LayoutTest::ViewSizesOfTheModes() {
    const LayoutSize expected[] = {{1280, 720}, {848, 480}, {640, 360},
                                   {1280, 480}, {848, 320}, {640, 240}};
    for (int mode = 0; mode < 6; ++mode) QCOMPARE(ViewSize(mode), expected[mode]);
    QCOMPARE(ViewSize(9), (LayoutSize{640, 360}));
    QCOMPARE(ViewSize(-1), (LayoutSize{640, 360}));
}

void LayoutTest::WindowHeightFollowsTheScreen() {
    QCOMPARE(SkinWindowHeight(768), 736);
    QCOMPARE(SkinWindowHeight(767), 568);
    QCOMPARE(SkinWindowHeight(720), 568);
    QCOMPARE(SkinWindowHeight(600), 568);
    QCOMPARE(SkinWindowHeight(599), 752);
    QCOMPARE(SkinWindowHeight(1080), 752);
}

void LayoutTest::RectanglesPerModeAndScreen() {
    LayoutInput noList = Input(1, 1920, 1080);
    noList.listPresent = false;
    const Expected table[] = {
        // 1024 x 768, small view: window 936 x 736; list 160 high below the
        // slider; grid from the view's right edge down to the list's bottom.
        {"1024x768 mode 2",
         Input(2, 1024, 768),
         {0, 0, 936, 736},
         {8, 38, 640, 360},
         {8, 378, 640, 20},
         {8, 398, 640, 11},
         {8, 409, 640, 160},
         {648, 38, 280, 531},
         true,
         true,
         {101, 101, 181, 121, 131},
         341,
         344},
        // 1024 x 768, medium view: 1148 wide does not fit, left edge to 1.
        {"1024x768 mode 1",
         Input(1, 1024, 768),
         {1, 0, 1148, 736},
         {8, 38, 848, 480},
         {8, 498, 848, 20},
         {8, 518, 848, 11},
         {8, 529, 848, 160},
         {856, 38, 280, 651},
         true,
         true,
         {143, 143, 223, 163, 173},
         342,
         345},
        // 1024 x 768, large view: 1280 x 815 pulled to (1, 0).
        {"1024x768 mode 0",
         Input(0, 1024, 768, 30, 20),
         {1, 0, 1280, 815},
         {0, 36, 1280, 720},
         {0, 736, 1278, 20},
         {0, 756, 1280, 11},
         {0, 767, 1280, 0},
         {},
         false,
         false,
         {},
         343,
         346},
        // 1280 x 720: the short window (568) and a list 60 pixels shorter.
        {"1280x720 mode 2",
         Input(2, 1280, 720),
         {0, 0, 936, 568},
         {8, 38, 640, 360},
         {8, 378, 640, 20},
         {8, 398, 640, 11},
         {8, 409, 640, 100},
         {648, 38, 280, 471},
         true,
         true,
         {101, 101, 181, 121, 131},
         341,
         344},
        // The window's bottom + 32 must stay on the screen: 200 + 568 + 32 > 720.
        {"1280x720 mode 2 low",
         Input(2, 1280, 720, 300, 200),
         {300, 120, 936, 568},
         {8, 38, 640, 360},
         {8, 378, 640, 20},
         {8, 398, 640, 11},
         {8, 409, 640, 100},
         {648, 38, 280, 471},
         true,
         true,
         {101, 101, 181, 121, 131},
         341,
         344},
        {"1280x720 mode 1",
         Input(1, 1280, 720),
         {0, 0, 1148, 568},
         {8, 38, 848, 480},
         {8, 498, 848, 20},
         {8, 518, 848, 11},
         {8, 529, 848, 100},
         {856, 38, 280, 591},
         true,
         true,
         {143, 143, 223, 163, 173},
         342,
         345},
        {"1280x720 mode 0",
         Input(0, 1280, 720),
         {0, 0, 1280, 815},
         {0, 36, 1280, 720},
         {0, 736, 1278, 20},
         {0, 756, 1280, 11},
         {0, 767, 1280, 0},
         {},
         false,
         false,
         {},
         343,
         346},
        // 800 x 600: the window is wider than the screen (left edge 1) and
        // 50 + 568 + 32 > 600 moves it to the top.
        {"800x600 mode 2",
         Input(2, 800, 600, 120, 50),
         {1, 0, 936, 568},
         {8, 38, 640, 360},
         {8, 378, 640, 20},
         {8, 398, 640, 11},
         {8, 409, 640, 100},
         {648, 38, 280, 471},
         true,
         true,
         {101, 101, 181, 121, 131},
         341,
         344},
        {"800x600 mode 1",
         Input(1, 800, 600),
         {1, 0, 1148, 568},
         {8, 38, 848, 480},
         {8, 498, 848, 20},
         {8, 518, 848, 11},
         {8, 529, 848, 100},
         {856, 38, 280, 591},
         true,
         true,
         {143, 143, 223, 163, 173},
         342,
         345},
        {"800x600 mode 0",
         Input(0, 800, 600),
         {1, 0, 1280, 815},
         {0, 36, 1280, 720},
         {0, 736, 1278, 20},
         {0, 756, 1280, 11},
         {0, 767, 1280, 0},
         {},
         false,
         false,
         {},
         343,
         346},
        // A large screen: the window keeps its corner.
        {"1920x1080 mode 1",
         Input(1, 1920, 1080, 100, 50),
         {100, 50, 1148, 752},
         {8, 38, 848, 480},
         {8, 498, 848, 20},
         {8, 518, 848, 11},
         {8, 529, 848, 160},
         {856, 38, 280, 651},
         true,
         true,
         {143, 143, 223, 163, 173},
         342,
         345},
        // Screens wider than 1999 are left alone, even off the edge.
        {"2560x1440 mode 2 off",
         Input(2, 2560, 1440, 2000, 1000),
         {2000, 1000, 936, 752},
         {8, 38, 640, 360},
         {8, 378, 640, 20},
         {8, 398, 640, 11},
         {8, 409, 640, 160},
         {648, 38, 280, 531},
         true,
         true,
         {101, 101, 181, 121, 131},
         341,
         344},
        // Without the list the view moves to (1, 36) and the grid is wider.
        {"1920x1080 mode 1 no list",
         noList,
         {0, 0, 1148, 752},
         {1, 36, 848, 480},
         {1, 496, 848, 20},
         {1, 516, 848, 11},
         {1, 527, 848, 0},
         {849, 36, 292, 491},
         false,
         true,
         {},
         342,
         345},
        // Double-channel sizes: accepted though no button selects them.
        {"1920x1080 mode 3",
         Input(3, 1920, 1080),
         {0, 0, 1580, 752},
         {8, 38, 1280, 480},
         {8, 498, 1280, 20},
         {8, 518, 1280, 11},
         {8, 529, 1280, 160},
         {1288, 38, 280, 651},
         true,
         true,
         {229, 229, 309, 249, 259},
         343,
         346},
        {"1920x1080 mode 5",
         Input(5, 1920, 1080),
         {0, 0, 936, 752},
         {8, 38, 640, 240},
         {8, 258, 640, 20},
         {8, 278, 640, 11},
         {8, 289, 640, 160},
         {648, 38, 280, 411},
         true,
         true,
         {101, 101, 181, 121, 131},
         341,
         344},
    };
    for (const Expected& x : table) {
        const LayoutGeometry g = ComputeLayout(x.in);
        CHECK_RECT(g.body, x.body);
        CHECK_RECT(g.view, x.view);
        CHECK_RECT(g.progress, x.progress);
        CHECK_RECT(g.slider, x.slider);
        QCOMPARE(g.listShown, x.listShown);
        QCOMPARE(g.gridShown, x.gridShown);
        if (x.listShown) {
            CHECK_RECT(g.list, x.list);
            QCOMPARE(g.listColumns, x.columns);
        }
        if (x.gridShown) CHECK_RECT(g.grid, x.grid);
        QCOMPARE(g.sliderChannel, x.sliderChannel);
        QCOMPARE(g.sliderThumb, x.sliderThumb);
        // The small status controls sit at fixed places near the bottom edge.
        CHECK_RECT(g.statusIcon, (LayoutRect{540, x.body.h - 26, 16, 16}));
        CHECK_RECT(g.statusText, (LayoutRect{560, x.body.h - 25, 100, 13}));
    }
}

void LayoutTest::ButtonRowsPackAgainstTheRightEdge() {
    // Small view on 1024 x 768: window 936 x 736; rows at 712 and 688; the
    // rightmost button at 936 - 8 - 24 = 904, then every 25 pixels.
    const LayoutGeometry g = ComputeLayout(Input(2, 1024, 768));
    struct Place {
        int id, x, y;
    };
    const Place places[] = {
        {1127, 904, 712}, {1126, 879, 712}, {1125, 854, 712}, {1004, 829, 712},  {1096, 804, 712},
        {1095, 779, 712}, {1002, 754, 712}, {1001, 729, 712}, {32786, 704, 712}, {1014, 904, 688},
        {1114, 879, 688}, {1115, 854, 688}, {1124, 829, 688}, {1121, 804, 688},  {1113, 779, 688},
        {1112, 754, 688}, {1003, 729, 688}, {1011, 886, 1},   {1015, 861, 1},    {1119, 710, 19},
    };
    for (const Place& p : places) {
        const ButtonPlace b = g.Button(p.id);
        QVERIFY2(b.id == p.id, qPrintable(QString::number(p.id)));
        QCOMPARE(b.rect.x, p.x);
        QCOMPARE(b.rect.y, p.y);
        QCOMPARE(b.rect.w, 24);
    }
    // Pictures from the button table; play/pause and repeat follow the state.
    QCOMPARE(g.Button(32786).bitmap, 162);
    QCOMPARE(g.Button(1004).bitmap, 1005);
    QCOMPARE(g.Button(1002).bitmap, 153);
    QCOMPARE(g.Button(1126).bitmap, 257);
    LayoutInput playing = Input(2, 1024, 768);
    playing.paused = false;
    playing.repeatOn = true;
    const LayoutGeometry p = ComputeLayout(playing);
    QCOMPARE(p.Button(1002).bitmap, 152);
    QCOMPARE(p.Button(1126).bitmap, 258);
    // The docking buttons are never shown; the speed units only with the panel.
    QVERIFY(!g.Button(1122).visible);
    QVERIFY(!g.Button(1123).visible);
    QVERIFY(!g.Button(1119).visible);
    QVERIFY(!g.Button(1120).visible);
    LayoutInput panel = Input(2, 1024, 768);
    panel.gpsPanel = true;
    panel.speedMph = true;
    const LayoutGeometry q = ComputeLayout(panel);
    QVERIFY(!q.Button(1119).visible);
    QVERIFY(q.Button(1120).visible);
    QVERIFY(g.Button(1115).visible && g.Button(1124).visible && g.Button(1114).visible);
    // Mode 0 on a large screen: the bottom row ends at 1280 - 32 = 1248, y 815 - 24.
    const LayoutGeometry large = ComputeLayout(Input(0, 1920, 1080));
    QCOMPARE(large.Button(1127).rect, (LayoutRect{1248, 791, 24, 24}));
    QCOMPARE(large.Button(32786).rect, (LayoutRect{1048, 791, 24, 24}));
    QCOMPARE(large.Button(1011).rect, (LayoutRect{1230, 1, 24, 24}));
}

void LayoutTest::ViewButtonsOnlyOnLargeScreens() {
    struct Case {
        int w, h;
        bool shown;
    };
    const Case cases[] = {{800, 600, false},  {1024, 768, false}, {1025, 768, true},
                          {1280, 720, false}, {1280, 767, false}, {1280, 768, true},
                          {1920, 1080, true}};
    for (const Case& c : cases) {
        const LayoutGeometry g = ComputeLayout(Input(2, c.w, c.h));
        for (int id : {1116, 1117, 1118}) QCOMPARE(g.Button(id).visible, c.shown);
    }
    // In the title band left of Min: 936 - 150, - 125, - 100.
    const LayoutGeometry g = ComputeLayout(Input(2, 1920, 1080));
    QCOMPARE(g.Button(1116).rect, (LayoutRect{786, 1, 24, 24}));
    QCOMPARE(g.Button(1117).rect, (LayoutRect{811, 1, 24, 24}));
    QCOMPARE(g.Button(1118).rect, (LayoutRect{836, 1, 24, 24}));
}

void LayoutTest::FloatingWindowsInLargeViewAndDocked() {
    // Mode 0: both float whatever their docking; map at (right - 300, 100)
    // 290 x 310, G-sensor 48 pixels above the window's bottom, full width.
    LayoutInput in = Input(0, 1920, 1080, 40, 10);
    in.mapPresent = in.gsensorPresent = true;
    in.mapDocked = in.gsensorDocked = true;
    LayoutGeometry g = ComputeLayout(in);
    QVERIFY(!g.mapDocked && !g.gsensorDocked);
    QCOMPARE(g.map, (LayoutRect{1020, 100, 290, 310}));
    QCOMPARE(g.gsensor, (LayoutRect{40, 777, 1280, 54}));

    // Mode 1 docked map: right of the window, level with the view.
    in = Input(1, 1920, 1080, 100, 50);
    in.mapPresent = in.mapDocked = true;
    g = ComputeLayout(in);
    QVERIFY(g.mapDocked);
    QCOMPARE(g.map, (LayoutRect{1248, 88, 300, 480}));

    // Undocked for the first time: beside the window, level with the view,
    // when the screen has room there; else inside the window's right edge,
    // below the title band (never over Min and Exit).
    in.mapDocked = false;
    g = ComputeLayout(in);
    QCOMPARE(g.map, (LayoutRect{g.body.Right(), g.body.y + g.view.y, 300, 300}));
    LayoutInput narrow = in;
    narrow.screen = {g.body.Right() + 299, 1080};
    const LayoutGeometry n = ComputeLayout(narrow);
    QCOMPARE(n.map, (LayoutRect{n.body.Right() - 300, n.body.y + n.view.y, 300, 300}));
    QVERIFY(n.map.y > n.body.y + 36);

    // Later: the window stays where the user put it.
    in.mapPlaced = true;
    in.mapOwn = {5, 6, 300, 300};
    g = ComputeLayout(in);
    QCOMPARE(g.map, (LayoutRect{5, 6, 300, 300}));
}

void LayoutTest::DockedGSensorMakesRoomExceptOn1024x768() {
    // 800 x 600: the list moves 54 down, the window grows 54 (622) and is
    // pulled up to 0; the docked G-sensor window sits below the slider.
    LayoutInput in = Input(2, 800, 600);
    in.gsensorPresent = in.gsensorDocked = true;
    LayoutGeometry g = ComputeLayout(in);
    QCOMPARE(g.body, (LayoutRect{1, 0, 936, 622}));
    QCOMPARE(g.list, (LayoutRect{8, 463, 640, 100}));
    QCOMPARE(g.grid, (LayoutRect{648, 38, 280, 525}));
    QCOMPARE(g.gsensor, (LayoutRect{9, 409, 640, 54}));

    // 1024 x 768: nothing moves; the window stays 736 high.
    in = Input(2, 1024, 768);
    in.gsensorPresent = in.gsensorDocked = true;
    g = ComputeLayout(in);
    QCOMPARE(g.body, (LayoutRect{0, 0, 936, 736}));
    QCOMPARE(g.list, (LayoutRect{8, 409, 640, 160}));
    QCOMPARE(g.gsensor, (LayoutRect{8, 409, 640, 54}));

    // Docked but closed: no room is made.
    in = Input(2, 1920, 1080);
    in.gsensorDocked = true;
    g = ComputeLayout(in);
    QCOMPARE(g.list, (LayoutRect{8, 409, 640, 160}));
    QCOMPARE(g.body.h, 752);
}

void LayoutTest::AppliedToWidgets() {
    // The offscreen screen is 800 x 800: the window (936 x 752) does not fit
    // its width and is pulled to x = 1.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    QWidget view(&window);
    QProgressBar progress(&window);
    CBitmapSlider seek(1088, &window);
    CBitmapSlider volume(1090, &window);
    CFileListCtrl list(&window);
    CRecordGrid grid(&window);
    CSkinButton open(32786, &window);
    CSkinButton large(1116, &window);
    CObjLayout layout;
    layout.BindRegion(LayoutRegion::View, &view);
    layout.BindRegion(LayoutRegion::ProgressBar, &progress);
    layout.BindRegion(LayoutRegion::SliderBar, &seek);
    layout.BindRegion(LayoutRegion::Volume, &volume);
    layout.BindRegion(LayoutRegion::FileList, &list);
    layout.BindRegion(LayoutRegion::FileGrid, &grid);
    layout.BindButton(32786, &open);
    layout.BindButton(1116, &large);
    int gridBuilds = 0;
    layout.SetGridHeightHandler([&] { ++gridBuilds; });
    window.show();
    layout.Init(&window);
    const LayoutSize screen = layout.Input().screen;
    QCOMPARE(screen, (LayoutSize{800, 800}));

    QCOMPARE(window.windowTitle(), QStringLiteral("ZURIZO Player"));
    QCOMPARE(window.size(), QSize(936, 752));
    QCOMPARE(window.pos(), QPoint(1, 0));
    QCOMPARE(view.geometry(), QRect(8, 38, 640, 360));
    QCOMPARE(progress.geometry(), QRect(8, 378, 640, 20));
    QVERIFY(progress.isHidden());
    QCOMPARE(progress.maximum(), 100);
    QCOMPARE(seek.geometry(), QRect(8, 398, 640, 11));
    QCOMPARE(seek.ChannelPicture(), 341);
    QCOMPARE(seek.ThumbPicture(), 344);
    QCOMPARE(volume.ChannelPicture(), 190);
    QCOMPARE(list.geometry(), QRect(8, 409, 640, 160));
    // The layout's column widths, with the ID column widened for its labels
    // out of the other columns' spare room: the list keeps its width.
    QCOMPARE(layout.Geometry().listColumns[0], 101);
    QCOMPARE(layout.Geometry().listColumns[2], 181);
    QVERIFY(list.columnWidth(0) > 101);
    int columns = 0;
    for (int c = 0; c < CFileListCtrl::kColumns; ++c) columns += list.columnWidth(c);
    QCOMPARE(columns, 101 + 101 + 181 + 121 + 131);
    QCOMPARE(grid.geometry(), QRect(648, 38, 280, 531));
    QCOMPARE(gridBuilds, 1);
    QCOMPARE(open.pos(), QPoint(704, 728));
    QCOMPARE(open.Picture(), 162);
    QVERIFY(large.isHidden());  // 800 wide
    QVERIFY(list.isVisible() && grid.isVisible());

    // Large view: grid and list go, the window takes the view's size.
    layout.SetViewMode(0);
    layout.Relayout(true);
    QVERIFY(list.isHidden());
    QVERIFY(grid.isHidden());
    QCOMPARE(view.geometry(), QRect(0, 36, 1280, 720));
    QCOMPARE(window.size(), QSize(1280, 815));
    QCOMPARE(seek.ChannelPicture(), 343);

    // Back to small: the grid's height is the one it had, so its rows are
    // not rebuilt again.
    layout.SetViewMode(2);
    layout.Relayout(true);
    QVERIFY(list.isVisible() && grid.isVisible());
    QCOMPARE(grid.geometry(), QRect(648, 38, 280, 531));
    QCOMPARE(gridBuilds, 1);

    // Docking: only the floating windows are managed.
    bool docked = true;
    QVERIFY(layout.IsDocked(LayoutRegion::GoogleMap, &docked));
    QVERIFY(!docked);
    layout.SetDocked(LayoutRegion::GoogleMap, true);
    QVERIFY(layout.IsDocked(LayoutRegion::GoogleMap, &docked));
    QVERIFY(docked);
    QVERIFY(!layout.IsDocked(LayoutRegion::FileGrid, &docked));
}

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
