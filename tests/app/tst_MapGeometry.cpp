// The map and the bands, checked pixel by pixel: every cell fills exactly its rectangle inside the
// grid lines, segments have the widths the band arithmetic gives, the cursor marks the cell the
// pass works on.
#include <QTest>

#include "bridge/Unit_Korvalis_FF_ClassMid.h"
#include "map/Unit_SD_Graph_Line_Classfun.h"
#include "widgets/Image32.h"

using SegmentRuns = QList<QPair<int, int>>;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kGreenLine = 0xFF008000u;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kGrey = 0xFFBEBEBEu;
constexpr QRgb kYellow = 0xFFFFFF00u;

// The rectangle (right, bottom exclusive) where `image` differs from `before`; null when none.
QRect ChangedArea(const QImage& before, const QImage& after) {
  QRect area;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      if (before.pixel(x, y) != after.pixel(x, y)) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

// True when every pixel inside `area` has `colour`.
bool Filled(const QImage& image, const QRect& area, QRgb colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixel(x, y) != colour) return false;
    }
  }
  return true;
}

// Columns of a band row that have `colour`, as [first, last] runs.
SegmentRuns Runs(const QImage& image, int y, QRgb colour) {
  SegmentRuns runs;
  for (int x = 0; x < image.width(); ++x) {
    if (image.pixel(x, y) != colour) continue;
    if (!runs.isEmpty() && runs.last().second == x - 1) {
      runs.last().second = x;
    } else {
      runs.append({x, x});
    }
  }
  return runs;
}

}  // namespace

class MapGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    grid_ = std::make_unique<Image32>();
    grid_->resize(730, 220);
    scan_ = std::make_unique<Image32>();
    scan_->resize(364, 13);
    band_ = std::make_unique<Image32>();
    band_->resize(364, 13);
    mid_ = std::make_unique<TMOXA_ClassMid>();
    mid_->BindMap(grid_.get(), scan_.get(), band_.get());
    mid_->ResetMap();
  }

  void GridHas1606CellsLinesAndFrame() {
    QCOMPARE(mid_->CellCount, 1606);
    const QImage map = grid_->Snapshot();
    for (int x : {0, 10, 360, 720, 729}) QVERIFY2(map.pixel(x, 105) == kGreenLine, qPrintable(QString::number(x)));
    for (int y : {0, 10, 210, 219}) QVERIFY2(map.pixel(365, y) == kGreenLine, qPrintable(QString::number(y)));
    QCOMPARE(map.pixel(5, 5), kWhite);
    QCOMPARE(map.pixel(725, 215), kWhite);
  }

  void CellFillsExactlyItsRectangle_data() {
    QTest::addColumn<uint>("cell");
    QTest::addColumn<QRect>("area");
    QTest::newRow("first") << 1u << QRect(QPoint(1, 1), QPoint(9, 9));
    QTest::newRow("last of the first row, one pixel narrower") << 73u << QRect(QPoint(721, 1), QPoint(728, 9));
    QTest::newRow("first of the second row") << 74u << QRect(QPoint(1, 11), QPoint(9, 19));
    QTest::newRow("last cell, narrower and lower") << 1606u << QRect(QPoint(721, 211), QPoint(728, 218));
  }
  void CellFillsExactlyItsRectangle() {
    QFETCH(uint, cell);
    QFETCH(QRect, area);
    const QImage before = grid_->Snapshot();
    mid_->PaintCell(1, cell, kRed);
    const QImage after = grid_->Snapshot();
    QCOMPARE(ChangedArea(before, after), area);
    QVERIFY(Filled(after, area, kRed));
  }

  void CellOutsideTheMapOrUnchangedDrawsNothing() {
    const QImage before = grid_->Snapshot();
    mid_->PaintCell(1, 0, kRed);
    mid_->PaintCell(1, 1607, kRed);
    mid_->PaintCell(0, 5, kRed);  // the cell's colour did not change
    QCOMPARE(grid_->Snapshot(), before);
  }

  void BandSegments_data() {
    QTest::addColumn<QList<uint>>("percents");
    QTest::addColumn<SegmentRuns>("red");
    QTest::addColumn<SegmentRuns>("green");
    QTest::addColumn<SegmentRuns>("blue");
    QTest::newRow("all fragmented") << QList<uint>{100, 0, 0, 0} << SegmentRuns{{1, 362}} << SegmentRuns{}
                                    << SegmentRuns{};
    QTest::newRow("half and half: 182 and 181")
        << QList<uint>{50, 50, 0, 0} << SegmentRuns{{1, 181}} << SegmentRuns{{183, 362}} << SegmentRuns{};
    QTest::newRow("blue segment at 72") << QList<uint>{10, 10, 0, 20} << SegmentRuns{{1, 35}} << SegmentRuns{{37, 71}}
                                        << SegmentRuns{{73, 144}};
  }
  void BandSegments() {
    QFETCH(QList<uint>, percents);
    QFETCH(SegmentRuns, red);
    QFETCH(SegmentRuns, green);
    QFETCH(SegmentRuns, blue);
    const std::uint32_t values[4] = {percents[0], percents[1], percents[2], percents[3]};
    const QRgb colours[4] = {kRed, kGreen, kGrey, kBlue};
    mid_->DrawScanBand(values, colours);
    const QImage image = scan_->Snapshot();
    for (int y = 1; y <= 11; ++y) {
      QCOMPARE(Runs(image, y, kRed), red);
      QCOMPARE(Runs(image, y, kGreen), green);
      QCOMPARE(Runs(image, y, kBlue), blue);
    }
    // The frame rows stay untouched.
    QCOMPARE(Runs(image, 0, kRed), (SegmentRuns{}));
    QCOMPARE(Runs(image, 12, kRed), (SegmentRuns{}));
  }

  void BandIsRedrawnWhole() {
    const std::uint32_t first[4] = {100, 0, 0, 0};
    const std::uint32_t second[4] = {0, 30, 0, 0};
    const QRgb colours[4] = {kRed, kGreen, kGrey, kBlue};
    mid_->DrawGridBand(first, colours);
    mid_->DrawGridBand(second, colours);
    const QImage image = band_->Snapshot();
    QCOMPARE(Runs(image, 5, kRed), (SegmentRuns{}));
    QCOMPARE(Runs(image, 5, kGreen), (SegmentRuns{{1, 108}}));
  }

  void CursorMarksTheCellBeingWorkedOn() {
    const QRect cell5(QPoint(41, 1), QPoint(49, 9));
    const QRect cell6(QPoint(51, 1), QPoint(59, 9));
    mid_->PaintCell(1, 5, kRed);
    const QImage before = grid_->Snapshot();

    // The first report marks its cell yellow and repaints no other cell.
    mid_->MoveCursor(0, 6, kGreen);
    QImage now = grid_->Snapshot();
    QCOMPARE(ChangedArea(before, now), cell6);
    QVERIFY(Filled(now, cell6, kYellow));

    // Staying on the cell keeps it yellow; a changed colour is remembered for when it is left.
    mid_->MoveCursor(1, 6, kRed);
    QVERIFY(Filled(grid_->Snapshot(), cell6, kYellow));

    // Moving on: the new cell turns yellow, the old one gets its remembered colour back.
    mid_->MoveCursor(0, 5, kGreen);
    now = grid_->Snapshot();
    QVERIFY(Filled(now, cell5, kYellow));
    QVERIFY(Filled(now, cell6, kRed));
    QCOMPARE(mid_->CursorCell, 5);
    QCOMPARE(mid_->CursorColour, kGreen);
  }

 private:
  std::unique_ptr<Image32> grid_;
  std::unique_ptr<Image32> scan_;
  std::unique_ptr<Image32> band_;
  std::unique_ptr<TMOXA_ClassMid> mid_;
};

QTEST_MAIN(MapGeometryTest)
#include "tst_MapGeometry.moc"
