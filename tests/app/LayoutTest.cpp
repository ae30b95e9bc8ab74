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
    void FitAspectKeepsTheRatioExactly();
    void RectanglesPerModeAndScreen();
    void EverythingFitsTheFreeAreaBesideTheMap();
    void ButtonRowsPackAgainstTheRightEdge();
    void ViewButtonsOnlyOnLargeScreens();
    void FloatingWindowsInLargeViewAndDocked();
    void DockedGSensorMakesRoom();
    void DockedWindowsFollowTheWindow();
    void AppliedToWidgets();
};

void LayoutTest::ViewSizesOfTheModes() {
    const LayoutSize expected[] = {{1280, 720}, {848, 480}, {640, 360},
                                   {1280, 480}, {848, 320}, {640, 240}};
    for (int mode = 0; mode < 6; ++mode) QCOMPARE(ViewSize(mode), expected[mode]);
    QCOMPARE(ViewSize(9), (LayoutSize{640, 360}));
    QCOMPARE(ViewSize(-1), (LayoutSize{640, 360}));
}

void LayoutTest::FitAspectKeepsTheRatioExactly() {
    QCOMPARE(FitAspect({1280, 720}, 1920, 1080), (LayoutSize{1280, 720}));
    QCOMPARE(FitAspect({1280, 720}, 1024, 673), (LayoutSize{1024, 576}));
    QCOMPARE(FitAspect({848, 480}, 724, 507), (LayoutSize{689, 390}));
    QCOMPARE(FitAspect({640, 240}, 500, 500), (LayoutSize{496, 186}));
    QCOMPARE(AvailableArea(Input(2, 1366, 768)), (LayoutRect{0, 0, 1366, 768}));
    LayoutInput panel = Input(2, 1366, 768);
    panel.available = {0, 27, 1366, 741};
    QCOMPARE(AvailableArea(panel), (LayoutRect{0, 27, 1366, 741}));
}

void LayoutTest::RectanglesPerModeAndScreen() {
    LayoutInput noList = Input(1, 1920, 1080);
    noList.listPresent = false;
    const Expected table[] = {
        // 1024 x 768, small view: as high as it shows (the list, 4 pixels,
        // two button rows); the grid from the view's right edge down to the
        // list's bottom.
        {"1024x768 mode 2",
         Input(2, 1024, 768),
         {0, 0, 936, 621},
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
        // 1024 x 768, medium view: 1148 does not fit; the view keeps 848:480
        // at 689 x 390 so that the window is 989 wide.
        {"1024x768 mode 1",
         Input(1, 1024, 768),
         {0, 0, 989, 651},
         {8, 38, 689, 390},
         {8, 408, 689, 20},
         {8, 428, 689, 11},
         {8, 439, 689, 160},
         {697, 38, 280, 561},
         true,
         true,
         {111, 111, 191, 131, 141},
         341,
         344},
        // 1024 x 768, large view: 16:9 at the screen's width, buttons on it.
        {"1024x768 mode 0",
         Input(0, 1024, 768, 30, 20),
         {0, 20, 1024, 671},
         {0, 36, 1024, 576},
         {0, 592, 1022, 20},
         {0, 612, 1024, 11},
         {0, 623, 1024, 0},
         {},
         false,
         false,
         {},
         342,
         345},
        {"1280x720 mode 2",
         Input(2, 1280, 720),
         {0, 0, 936, 621},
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
        // The window's bottom stays on the screen: 200 + 621 > 720.
        {"1280x720 mode 2 low",
         Input(2, 1280, 720, 300, 200),
         {300, 99, 936, 621},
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
        // The list gives up 21 pixels first; the view keeps its size.
        {"1280x720 mode 1",
         Input(1, 1280, 720),
         {0, 0, 1148, 720},
         {8, 38, 848, 480},
         {8, 498, 848, 20},
         {8, 518, 848, 11},
         {8, 529, 848, 139},
         {856, 38, 280, 630},
         true,
         true,
         {143, 143, 223, 163, 173},
         342,
         345},
        {"1280x720 mode 0",
         Input(0, 1280, 720),
         {0, 0, 1104, 716},
         {0, 36, 1104, 621},
         {0, 637, 1102, 20},
         {0, 657, 1104, 11},
         {0, 668, 1104, 0},
         {},
         false,
         false,
         {},
         342,
         345},
        // 800 x 600: the width decides (the view at 496 x 279); the height
        // that leaves goes back to the list.
        {"800x600 mode 2",
         Input(2, 800, 600, 120, 50),
         {8, 50, 792, 540},
         {8, 38, 496, 279},
         {8, 297, 496, 20},
         {8, 317, 496, 11},
         {8, 328, 496, 160},
         {504, 38, 280, 450},
         true,
         true,
         {72, 72, 152, 92, 102},
         341,
         344},
        {"800x600 mode 1",
         Input(1, 800, 600),
         {0, 0, 777, 531},
         {8, 38, 477, 270},
         {8, 288, 477, 20},
         {8, 308, 477, 11},
         {8, 319, 477, 160},
         {485, 38, 280, 441},
         true,
         true,
         {69, 69, 149, 89, 99},
         341,
         344},
        {"800x600 mode 0",
         Input(0, 800, 600),
         {0, 0, 800, 545},
         {0, 36, 800, 450},
         {0, 466, 798, 20},
         {0, 486, 800, 11},
         {0, 497, 800, 0},
         {},
         false,
         false,
         {},
         341,
         344},
        // A large screen: the window keeps its corner and its sizes.
        {"1920x1080 mode 1",
         Input(1, 1920, 1080, 100, 50),
         {100, 50, 1148, 741},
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
        // Off the screen's edge: pulled back inside.
        {"2560x1440 mode 2 off",
         Input(2, 2560, 1440, 2000, 1000),
         {1624, 819, 936, 621},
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
         {0, 0, 1148, 579},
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
         {0, 0, 1580, 741},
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
         {0, 0, 936, 501},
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
    // Small view on 1024 x 768: window 936 x 621; rows at 597 and 573; the
    // rightmost button at 936 - 8 - 24 = 904, then every 25 pixels.
    const LayoutGeometry g = ComputeLayout(Input(2, 1024, 768));
    struct Place {
        int id, x, y;
    };
    const Place places[] = {
        {1127, 904, 597}, {1126, 879, 597}, {1125, 854, 597}, {1004, 829, 597},  {1096, 804, 597},
        {1095, 779, 597}, {1002, 754, 597}, {1001, 729, 597}, {32786, 704, 597}, {1014, 904, 573},
        {1114, 879, 573}, {1115, 854, 573}, {1124, 829, 573}, {1121, 804, 573},  {1113, 779, 573},
        {1112, 754, 573}, {1003, 729, 573}, {1011, 886, 1},   {1015, 861, 1},    {1119, 710, 19},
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
    // Mode 0: the map floats beside the window level with the view (never
    // over the picture); the G-sensor strip lies below the picture, where
    // the window makes room for it, whatever its docking.
    LayoutInput in = Input(0, 1920, 1080, 40, 10);
    in.mapPresent = in.gsensorPresent = true;
    in.mapDocked = in.gsensorDocked = true;
    LayoutGeometry g = ComputeLayout(in);
    QVERIFY(!g.mapDocked && g.gsensorDocked);
    QCOMPARE(g.body, (LayoutRect{40, 10, 1280, 869}));
    QCOMPARE(g.map, (LayoutRect{1320, 46, 300, 300}));
    QCOMPARE(g.gsensor, (LayoutRect{40, 777, 1280, 54}));
    QCOMPARE(g.Button(1127).rect.y, 869 - 24);

    // Mode 1 docked map: right of the window, level with the view.
    in = Input(1, 1920, 1080, 100, 50);
    in.mapPresent = in.mapDocked = true;
    g = ComputeLayout(in);
    QVERIFY(g.mapDocked);
    QCOMPARE(g.map, (LayoutRect{1248, 88, 300, 480}));

    // Undocked for the first time: beside the window, level with the view.
    in.mapDocked = false;
    g = ComputeLayout(in);
    QCOMPARE(g.map, (LayoutRect{g.body.Right(), g.body.y + g.view.y, 300, 300}));
    // A screen without room beside the window: the window moves left.
    LayoutInput narrow = in;
    narrow.screen = {g.body.Right() + 299, 1080};
    const LayoutGeometry n = ComputeLayout(narrow);
    QCOMPARE(n.body.x, 99);
    QCOMPARE(n.map, (LayoutRect{n.body.Right(), n.body.y + n.view.y, 300, 300}));
    QVERIFY(n.map.Right() <= narrow.screen.w);

    // Later: the window stays where the user put it, beside the window...
    in.mapPlaced = true;
    in.mapOwn = {1300, 600, 300, 300};
    g = ComputeLayout(in);
    QCOMPARE(g.map, (LayoutRect{1300, 600, 300, 300}));
    // ...but not over the picture or the grid, nor outside the screen.
    for (const LayoutRect own : {LayoutRect{5, 6, 300, 300}, LayoutRect{1000, 300, 300, 300},
                                 LayoutRect{1800, 900, 300, 300}}) {
        in.mapOwn = own;
        g = ComputeLayout(in);
        QCOMPARE(g.map, (LayoutRect{g.body.Right(), g.body.y + g.view.y, 300, 300}));
    }

    // The undocked G-sensor strip: first below the window, then where the
    // user put it.
    in = Input(2, 1920, 1080, 100, 50);
    in.gsensorPresent = true;
    g = ComputeLayout(in);
    QCOMPARE(g.gsensor, (LayoutRect{108, g.body.Bottom(), 640, 54}));
    in.gsensorPlaced = true;
    in.gsensorOwn = {100, 900, 640, 54};
    QCOMPARE(ComputeLayout(in).gsensor, in.gsensorOwn);
    // No room below a window at the screen's bottom: above it.
    in = Input(2, 1920, 1080, 100, 1080);
    in.gsensorPresent = true;
    g = ComputeLayout(in);
    QCOMPARE(g.body.Bottom(), 1080);
    QCOMPARE(g.gsensor, (LayoutRect{108, g.body.y - 54, 640, 54}));
    // No room outside the window at all: it docks below the slider.
    in = Input(1, 1366, 768, 0, 0);
    in.gsensorPresent = true;
    g = ComputeLayout(in);
    QVERIFY(g.gsensorDocked);
    QCOMPARE(g.gsensor, (LayoutRect{g.body.x + 8, g.body.y + g.slider.Bottom(), g.view.w, 54}));
}

void LayoutTest::DockedGSensorMakesRoom() {
    // 800 x 600: the docked strip lies below the slider, the list below it;
    // the view shrinks so that all of it fits.
    LayoutInput in = Input(2, 800, 600);
    in.gsensorPresent = in.gsensorDocked = true;
    LayoutGeometry g = ComputeLayout(in);
    QCOMPARE(g.body, (LayoutRect{0, 0, 792, 594}));
    QCOMPARE(g.list, (LayoutRect{8, 382, 496, 160}));
    QCOMPARE(g.grid, (LayoutRect{504, 38, 280, 504}));
    QCOMPARE(g.gsensor, (LayoutRect{8, 328, 496, 54}));

    // 1024 x 768: the window grows by the strip; it no longer lies over the list.
    in = Input(2, 1024, 768);
    in.gsensorPresent = in.gsensorDocked = true;
    g = ComputeLayout(in);
    QCOMPARE(g.body, (LayoutRect{0, 0, 936, 675}));
    QCOMPARE(g.list, (LayoutRect{8, 463, 640, 160}));
    QCOMPARE(g.gsensor, (LayoutRect{8, 409, 640, 54}));

    // Docked but closed: no room is made.
    in = Input(2, 1920, 1080);
    in.gsensorDocked = true;
    g = ComputeLayout(in);
    QCOMPARE(g.list, (LayoutRect{8, 409, 640, 160}));
    QCOMPARE(g.body.h, 621);
}

void LayoutTest::EverythingFitsTheFreeAreaBesideTheMap() {
    // Every view mode on the common screens, with and without a panel, the
    // map and the G-sensor strip: the window and the map lie in the free
    // area; every shown button, the volume and the list lie in the window
    // below the picture; map and strip never lie over the picture or grid.
    const LayoutRect areas[] = {{0, 0, 1366, 768},  {0, 0, 1366, 740},   {0, 27, 1366, 741},
                                {0, 0, 1280, 1024}, {0, 0, 1024, 768},   {0, 0, 1280, 720},
                                {0, 0, 1920, 1080}, {64, 0, 1856, 1080}, {0, 0, 1440, 900}};
    int cases = 0;
    for (const LayoutRect& area : areas)
        for (int mode : {0, 1, 2})
            for (int extras = 0; extras < 8; ++extras) {
                LayoutInput in = Input(mode, area.x + area.w, area.y + area.h, 500, 400);
                in.available = area;
                in.mapPresent = (extras & 1) != 0;
                in.gsensorPresent = (extras & 2) != 0;
                in.mapDocked = in.gsensorDocked = (extras & 4) != 0;
                const LayoutGeometry g = ComputeLayout(in);
                const QString what =
                    QStringLiteral("%1 mode %2 extras %3").arg(Text(area)).arg(mode).arg(extras);
                auto inside = [](const LayoutRect& r, const LayoutRect& outer) {
                    return r.x >= outer.x && r.y >= outer.y && r.Right() <= outer.Right() &&
                           r.Bottom() <= outer.Bottom();
                };
                auto apart = [](const LayoutRect& a, const LayoutRect& b) {
                    return a.Right() <= b.x || b.Right() <= a.x || a.Bottom() <= b.y ||
                           b.Bottom() <= a.y;
                };
                auto onScreen = [&](const LayoutRect& r) {
                    return LayoutRect{r.x + g.body.x, r.y + g.body.y, r.w, r.h};
                };
                const LayoutRect local{0, 0, g.body.w, g.body.h};
                QVERIFY2(inside(g.body, area),
                         qPrintable(what + QStringLiteral(" body ") + Text(g.body)));
                const int picturesBottom =
                    std::max(g.listShown ? g.list.Bottom() : 0, g.slider.Bottom());
                for (const ButtonPlace& b : g.buttons) {
                    if (!b.visible) continue;
                    QVERIFY2(inside(b.rect, local), qPrintable(what + QString::number(b.id)));
                    if (b.rect.y > 20)
                        QVERIFY2(b.rect.y >= picturesBottom + (g.gsensorDocked && !g.listShown
                                                                   ? measure::kGSensorHeight
                                                                   : 0),
                                 qPrintable(what + QString::number(b.id)));
                }
                QVERIFY2(inside(g.volume, local), qPrintable(what));
                QVERIFY2(inside(g.slider, local) && inside(g.view, local), qPrintable(what));
                if (g.listShown) QVERIFY2(inside(g.list, local), qPrintable(what));
                if (g.gridShown) QVERIFY2(inside(g.grid, local), qPrintable(what));
                if (in.mapPresent) {
                    QVERIFY2(inside(g.map, area), qPrintable(what + Text(g.map)));
                    QVERIFY2(apart(g.map, onScreen(g.view)), qPrintable(what));
                    if (g.gridShown) QVERIFY2(apart(g.map, onScreen(g.grid)), qPrintable(what));
                }
                if (in.gsensorPresent) {
                    QVERIFY2(inside(g.gsensor, area), qPrintable(what + Text(g.gsensor)));
                    QVERIFY2(apart(g.gsensor, onScreen(g.view)), qPrintable(what));
                    if (g.gridShown) QVERIFY2(apart(g.gsensor, onScreen(g.grid)), qPrintable(what));
                    if (g.listShown) QVERIFY2(apart(g.gsensor, onScreen(g.list)), qPrintable(what));
                }
                // The video area keeps its mode's aspect.
                const LayoutSize nominal = ViewSize(mode);
                QCOMPARE(g.view.w * nominal.h, g.view.h * nominal.w);
                ++cases;
            }
    QCOMPARE(cases, 9 * 3 * 8);
    // Where everything fits, the mode's sizes stay; the small view leaves no
    // empty band: 4 pixels between the list and the button rows.
    LayoutInput big = Input(2, 1920, 1080);
    big.mapPresent = big.gsensorPresent = big.gsensorDocked = true;
    LayoutGeometry g = ComputeLayout(big);
    QVERIFY(!g.viewReduced);
    QCOMPARE(g.view, (LayoutRect{8, 38, 640, 360}));
    QCOMPARE(g.Button(1003).rect.y - g.list.Bottom(), measure::kButtonGap);
    // 1366 x 768, map and strip open: the small view keeps its sizes too.
    big.screen = {1366, 768};
    g = ComputeLayout(big);
    QVERIFY(!g.viewReduced);
    QVERIFY(g.map.Right() <= 1366 && g.body.Bottom() <= 768);
}

void LayoutTest::DockedWindowsFollowTheWindow() {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    QWidget view(&window);
    QWidget strip(&window, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    CObjLayout layout;
    layout.BindRegion(LayoutRegion::View, &view);
    layout.BindRegion(LayoutRegion::GSensor, &strip);
    layout.SetPresent(LayoutRegion::GSensor, true);
    layout.SetDocked(LayoutRegion::GSensor, true);
    layout.Init(&window);
    const QPoint before = strip.pos() - window.pos();
    window.move(window.pos() + QPoint(30, 20));
    layout.FollowWindow();
    QCOMPARE(strip.pos() - window.pos(), before);
    QCOMPARE(layout.Geometry().gsensor.y, window.y() + layout.Geometry().slider.Bottom());
}

void LayoutTest::AppliedToWidgets() {
    // The offscreen screen is 800 x 800: the small window (936 wide) does not
    // fit; its view keeps 16:9 at 496 x 279.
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
    QCOMPARE(window.size(), QSize(792, 540));
    QCOMPARE(window.pos(), QPoint(0, 0));
    QCOMPARE(view.geometry(), QRect(8, 38, 496, 279));
    QCOMPARE(progress.geometry(), QRect(8, 297, 496, 20));
    QVERIFY(progress.isHidden());
    QCOMPARE(progress.maximum(), 100);
    QCOMPARE(seek.geometry(), QRect(8, 317, 496, 11));
    QCOMPARE(seek.ChannelPicture(), 341);
    QCOMPARE(seek.ThumbPicture(), 344);
    QCOMPARE(volume.ChannelPicture(), 190);
    QCOMPARE(list.geometry(), QRect(8, 328, 496, 160));
    // The layout's column widths, with the ID column widened for its labels
    // out of the other columns' spare room: the list keeps its width.
    QCOMPARE(layout.Geometry().listColumns[0], 72);
    QCOMPARE(layout.Geometry().listColumns[2], 152);
    QVERIFY(list.columnWidth(0) > 72);
    int columns = 0;
    for (int c = 0; c < CFileListCtrl::kColumns; ++c) columns += list.columnWidth(c);
    QCOMPARE(columns, 72 + 72 + 152 + 92 + 102);
    QCOMPARE(grid.geometry(), QRect(504, 38, 280, 450));
    QCOMPARE(gridBuilds, 1);
    QCOMPARE(open.pos(), QPoint(560, 516));
    QCOMPARE(open.Picture(), 162);
    QVERIFY(large.isHidden());  // 800 wide
    QVERIFY(list.isVisible() && grid.isVisible());

    // Large view: grid and list go, the window takes the view's size.
    layout.SetViewMode(0);
    layout.Relayout(true);
    QVERIFY(list.isHidden());
    QVERIFY(grid.isHidden());
    QCOMPARE(view.geometry(), QRect(0, 36, 800, 450));
    QCOMPARE(window.size(), QSize(800, 545));
    QCOMPARE(seek.ChannelPicture(), 341);

    // Back to small: the grid's height is the one it had, so its rows are
    // not rebuilt again.
    layout.SetViewMode(2);
    layout.Relayout(true);
    QVERIFY(list.isVisible() && grid.isVisible());
    QCOMPARE(grid.geometry(), QRect(504, 38, 280, 450));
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
