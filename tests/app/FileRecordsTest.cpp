// The window's file records: texts of the list and grid cells, the current
// recording and how clicks and playback move it; the model and the selection
// that the grid and the list share over them.
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <ctime>

#include "app/CFileRecords.h"
#include "app/CRecordModel.h"
#include "app/CRecordSelection.h"

using namespace zr;
using namespace zr::app;

namespace {

ZRFileInfo Entry(uint8_t minute, uint8_t second, uint32_t frames, uint8_t lock = 0, uint8_t key = 1,
                 uint8_t rate = 30) {
    ZRFileInfo e;
    const uint8_t t[6] = {24, 3, 15, 8, minute, second};
    std::memcpy(e.Header.StartTime, t, 6);
    e.Header.FrameRate = rate;
    e.Header.TotalFrames = frames;
    e.Header.LockFlags = lock;
    e.Header.Damaged = frames == 0 ? 1 : 0;
    e.Header.GroupKey = key;
    e.Header.SizeMB = 7;
    e.Header.ResolutionCode = 1;
    return e;
}

}  // namespace

class FileRecordsTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        qputenv("TZ", "UTC");
        tzset();
    }
    void LengthAndSizeTexts();
    void GridTextsAndPictures();
    void ListRowTexts();
    void ClipsAndLabels();
    void MoveModesOfCheckGridFileIndx();
    void PlayNextFollowsTheEngine();
    void EmptyCatalogueLeavesNothingCurrent();
    void SelectionAnnouncesEveryMoveAndRefusesWhatIsNoRecording();
    void ModelMarksClipsUntilTheNextFill();
};

void FileRecordsTest::LengthAndSizeTexts() {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    const Case lengths[] = {
        {0, "00:00:00"},     {59, "00:00:59"},    {61, "00:01:01"}, {3600, "01:00:00"},
        {86399, "23:59:59"}, {90061, "25:01:01"}, {-1, ""}};
    for (const Case& c : lengths)
        QCOMPARE(CFileRecords::LengthText(c.seconds), std::string(c.text));
    QCOMPARE(CFileRecords::SizeText(0), std::string("1 MB"));
    QCOMPARE(CFileRecords::SizeText(1), std::string("1 MB"));
    QCOMPARE(CFileRecords::SizeText(1234), std::string("1234 MB"));
    QCOMPARE(CFileRecords::SizeText(-5), std::string());
}

void FileRecordsTest::GridTextsAndPictures() {
    FileRecord r;
    r.startTime = 1710491405;  // 2024-03-15 08:30:05 UTC
    r.clip = 2;
    r.positionInClip = 3;
    QCOMPARE(CFileRecords::GridLabel(r), std::string("G3-3"));
    QCOMPARE(CFileRecords::GridTimeText(r), std::string("        2024/03/15  08:30:05 "));
    QCOMPARE(CFileRecords::GridPicture(r), -1);
    struct Case {
        uint8_t lock, damaged;
        int picture;
        bool marked;
    };
    const Case cases[] = {{0x0A, 0, 5, true}, {0x02, 0, 3, true}, {0x08, 0, 4, true},
                          {0x00, 1, 2, true}, {0x08, 1, 4, true}, {0x01, 0, -1, false}};
    for (const Case& c : cases) {
        r.lockFlags = c.lock;
        r.damaged = c.damaged;
        QCOMPARE(CFileRecords::GridPicture(r), c.picture);
        QCOMPARE(CFileRecords::GridTimeText(r),
                 std::string(c.marked ? " " : "        ") + "2024/03/15  08:30:05 ");
    }
}

void FileRecordsTest::ListRowTexts() {
    ClipRow row;
    row.clip = 6;
    QCOMPARE(CFileRecords::IdText(row, " -L", " -D"), std::string("007"));
    QCOMPARE(CFileRecords::ListPicture(row), 0);
    row.damaged = true;
    QCOMPARE(CFileRecords::IdText(row, " -L", " -D"), std::string("007 -D"));
    QCOMPARE(CFileRecords::ListPicture(row), 2);
    row.locked = true;  // locked wins over damaged
    QCOMPARE(CFileRecords::IdText(row, " -L", " -D"), std::string("007 -L"));
    QCOMPARE(CFileRecords::ListPicture(row), 1);
    row.clip = 1233;
    row.locked = row.damaged = false;
    QCOMPARE(CFileRecords::IdText(row, "", ""), std::string("1234"));
    const struct {
        uint8_t code;
        const char* name;
    } names[] = {{1, "HD"},   {2, "VGA"},     {3, "NTSC"}, {4, "PAL"}, {5, "2CH"},
                 {6, "WVGA"}, {8, "Full HD"}, {0, ""},     {7, ""},    {9, ""}};
    for (const auto& n : names) {
        row.resolution = n.code;
        QCOMPARE(CFileRecords::ResolutionText(row), std::string(n.name));
    }
    row.chainStart = 1710491405;
    QCOMPARE(CFileRecords::StartText(row), std::string("2024/03/15 08:30:05"));
}

void FileRecordsTest::ClipsAndLabels() {
    // 08:00:00 + 60 s; +2 s gap (same clip); +3 s gap (new); a locked one;
    // another locked one right after (same clip); a damaged one.
    CFileRecords records;
    QVERIFY(records.Fill({Entry(0, 0, 1800), Entry(1, 2, 1800), Entry(2, 5, 1800),
                          Entry(3, 5, 1800, 0x08), Entry(4, 5, 1800, 0x02), Entry(5, 5, 0)}));
    QCOMPARE(records.Count(), 6);
    QCOMPARE(records.LastIndex(), 5);
    QCOMPARE(records.RowCount(), 4);
    const char* labels[] = {"G1-1", "G1-2", "G2-1", "G3-1", "G3-2", "G4-1"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(CFileRecords::GridLabel(records.Record(i)), std::string(labels[i]));
    const int firsts[] = {0, 2, 3, 5};
    for (int row = 0; row < 4; ++row) QCOMPARE(records.FirstRecordOfRow(row), firsts[row]);
    QCOMPARE(records.FirstRecordOfRow(4), -1);
    QCOMPARE(records.FirstRecordOfRow(-1), -1);
    QCOMPARE(records.RowOfRecord(4), 2);
    QCOMPARE(records.RowOfRecord(6), -1);
    QVERIFY(records.OtherClip(1, 2));
    QVERIFY(!records.OtherClip(3, 4));
    // Row 0: 08:00:00 .. 08:02:02 = 122 s, 14 MB; the damaged row: 0 s.
    QCOMPARE(CFileRecords::LengthText(records.Row(0).length), std::string("00:02:02"));
    QCOMPARE(CFileRecords::SizeText(records.Row(0).sizeMB), std::string("14 MB"));
    QCOMPARE(CFileRecords::LengthText(records.Row(3).length), std::string("00:00:00"));
    QVERIFY(records.Row(3).damaged);
    QVERIFY(records.Row(2).locked);
    QCOMPARE(records.CurFile(), 1);
}

void FileRecordsTest::MoveModesOfCheckGridFileIndx() {
    CFileRecords records;
    records.Fill({Entry(0, 0, 300), Entry(0, 10, 300), Entry(0, 20, 300), Entry(0, 30, 300)});
    struct Step {
        int index;
        int mode, step, cur;
    };
    const Step steps[] = {{1, CFileRecords::kMoveSame, 0, 1},
                          {4, CFileRecords::kMoveForward, 3, 4},
                          {2, CFileRecords::kMoveBackward, 2, 2},
                          {2, CFileRecords::kMoveSame, 0, 2},
                          {3, CFileRecords::kMoveForward, 1, 3}};
    for (const Step& s : steps) {
        QVERIFY(records.CheckGridFileIndx(s.index));
        QCOMPARE(records.MoveMode(), s.mode);
        QCOMPARE(records.MoveStep(), s.step);
        QCOMPARE(records.CurFile(), s.cur);
    }
    // A negative index changes nothing.
    QVERIFY(!records.CheckGridFileIndx(-1));
    QCOMPARE(records.CurFile(), 3);
    QCOMPARE(records.MoveMode(), int(CFileRecords::kMoveForward));
    // After a reset nothing is current and clicks do nothing.
    records.Clear();
    QVERIFY(!records.CheckGridFileIndx(1));
    QCOMPARE(records.CurFile(), 0);
}

void FileRecordsTest::PlayNextFollowsTheEngine() {
    CFileRecords records;
    records.Fill({Entry(0, 0, 300), Entry(0, 10, 300), Entry(0, 30, 300)});
    QCOMPARE(records.OnPlayNext(1), 1);
    QCOMPARE(records.CurFile(), 2);
    QCOMPARE(records.OnPlayNext(2), 2);
    QCOMPARE(records.CurFile(), 3);
    // An index of an earlier, longer list is not followed.
    QCOMPARE(records.OnPlayNext(7), 0);
    QCOMPARE(records.CurFile(), 3);
    records.Advance();  // already the last one
    QCOMPARE(records.CurFile(), 3);
    records.CheckGridFileIndx(1);
    records.Advance();
    QCOMPARE(records.CurFile(), 2);
}

void FileRecordsTest::EmptyCatalogueLeavesNothingCurrent() {
    CFileRecords records;
    QVERIFY(!records.Fill({}));
    QCOMPARE(records.CurFile(), 0);
    QCOMPARE(records.LastIndex(), -1);
    QCOMPARE(records.OnPlayNext(0), 0);
}

// Two recordings of one clip, one of a second clip, and a damaged one of a
// third: every move of the shared selection is announced with where it came
// from; a choice that is no recording, and a stale playback index, move
// nothing and announce nothing.
void FileRecordsTest::SelectionAnnouncesEveryMoveAndRefusesWhatIsNoRecording() {
    CFileRecords records;
    CRecordModel model(records);
    CRecordSelection selection(records);
    QSignalSpy changed(&selection, &CRecordSelection::changed);
    QVERIFY(model.Fill({Entry(30, 0, 60), Entry(30, 4, 60), Entry(30, 20, 60), Entry(30, 30, 0)}));
    QCOMPARE(records.RowCount(), 3);
    QCOMPARE(selection.Current(), 0);
    QCOMPARE(selection.CurrentRow(), 0);
    auto last = [&](int current, int previous) {
        return changed.last().at(0).toInt() == current && changed.last().at(1).toInt() == previous;
    };

    QVERIFY(selection.Choose(2));
    QCOMPARE(changed.count(), 1);
    QVERIFY(last(2, 0));
    QCOMPARE(selection.MoveMode(), int(CFileRecords::kMoveForward));
    QCOMPARE(selection.MoveStep(), 2);
    QCOMPARE(selection.CurrentRow(), 1);
    QVERIFY(selection.Choose(3));  // the damaged clip
    QVERIFY(last(3, 2));
    QCOMPARE(selection.CurrentRow(), 2);
    QVERIFY(selection.Choose(3));  // the same again: chosen again, from its start
    QVERIFY(last(3, 3));
    QCOMPARE(selection.MoveMode(), int(CFileRecords::kMoveSame));
    for (int wrong : {4, -1, 256}) {
        QVERIFY(!selection.Choose(wrong));
        QCOMPARE(selection.Current(), 3);
    }
    QCOMPARE(changed.count(), 3);

    QCOMPARE(selection.Follow(1), 3);
    QVERIFY(last(1, 3));
    QCOMPARE(selection.Follow(9), -1);  // an index of an earlier, longer list
    QCOMPARE(changed.count(), 4);
    selection.Advance();
    QVERIFY(last(2, 1));
    selection.Advance();
    selection.Advance();  // at the last: stays, nothing to announce
    QCOMPARE(selection.Current(), 3);
    QCOMPARE(changed.count(), 6);
    selection.Announce();
    QVERIFY(last(3, 3));

    // After a reset nothing is current and nothing can be chosen.
    model.Clear();
    QCOMPARE(selection.Current(), -1);
    QCOMPARE(selection.CurrentRow(), -1);
    QVERIFY(!selection.Choose(0));
    QCOMPARE(selection.Follow(0), -1);
    selection.Announce();
    QCOMPARE(changed.count(), 7);
}

// The clips' marks: one announcement per change, rows that do not exist
// ignored, kept when the same records are shown again, gone after a new fill
// or a reset.
void FileRecordsTest::ModelMarksClipsUntilTheNextFill() {
    CFileRecords records;
    CRecordModel model(records);
    QSignalSpy reset(&model, &CRecordModel::reset);
    QSignalSpy marks(&model, &CRecordModel::checkChanged);
    const std::vector<ZRFileInfo> entries{Entry(30, 0, 60), Entry(31, 0, 60), Entry(32, 0, 60)};
    QVERIFY(model.Fill(entries));
    QCOMPARE(reset.count(), 1);
    QVERIFY(model.CheckedRows().empty());
    model.SetChecked(1, true);
    model.SetChecked(1, true);
    model.SetChecked(3, true);
    model.SetChecked(-1, true);
    QCOMPARE(marks.count(), 1);
    QCOMPARE(marks.at(0).at(0).toInt(), 1);
    QVERIFY(marks.at(0).at(1).toBool());
    model.SetChecked(2, true);
    QCOMPARE(model.CheckedRows(), (std::vector<int>{1, 2}));
    QVERIFY(!model.Checked(0) && model.Checked(1) && !model.Checked(3));
    model.Refresh();
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.CheckedRows(), (std::vector<int>{1, 2}));
    model.SetChecked(2, false);
    QCOMPARE(marks.count(), 3);
    QCOMPARE(model.CheckedRows(), std::vector<int>{1});
    QVERIFY(model.Fill(entries));
    QVERIFY(model.CheckedRows().empty());
    model.SetChecked(0, true);
    model.Clear();
    QCOMPARE(reset.count(), 4);
    QVERIFY(model.CheckedRows().empty());
    QVERIFY(!model.Checked(0));
}

QTEST_MAIN(FileRecordsTest)
#include "FileRecordsTest.moc"
