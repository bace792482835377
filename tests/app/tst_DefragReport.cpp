// The defragmentation report: the log receiver's rows, paths and bar as the worker hands them over,
// the history chart, and a real depth pass whose report tree is expanded and clicked while the
// worker still replays the log (run under ThreadSanitizer too).
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>
#include <thread>

#include "AppTestSupport.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "window/Unit_MOXA_Form.h"

using app_test::Click;
using app_test::ModalAnswerer;

namespace {

// Returns the text of the given column for each row, top to bottom, so a whole list can be
// compared with one QStringList.
QStringList Column(const QTableWidget* list, int column) {
  QStringList texts;
  for (int row = 0; row < list->rowCount(); ++row) texts << list->item(row, column)->text();
  return texts;
}

// Reads the points of one series of a chart view, cast to QLineSeries because the report's charts
// are compared point by point.
QList<QPointF> Points(QChartView* view, int series) {
  return static_cast<QLineSeries*>(view->chart()->series().at(series))->points();
}

// Keeps only the y values of the series, which is what the report's bar and history charts encode.
QList<double> Heights(QChartView* view, int series) {
  QList<double> heights;
  for (const QPointF& point : Points(view, series)) heights << point.y();
  return heights;
}

// The maximum of the chart's first vertical axis, compared with the history maximum the window
// keeps.
double ValueAxisMax(QChartView* view) {
  return static_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).first())->max();
}

// One call of the library's log callback.
struct LogCall {
  // The path handed to the receiver; empty in a header call.
  std::string text;
  // 0 is a header carrying the total, 1 a combined file (first list), 2 a moved file (second
  // list), as Log builds them.
  int kind;
  // Read only from the header; path calls pass 0.
  std::uint32_t total;
};

// Builds one header and then the paths, combined before moved. For example, Log(3, 2) gives a
// header with total 5, then c0, c1 and c2 as kind 1 and m0 and m1 as kind 2, all in folder
// "C:\d\".
std::vector<LogCall> Log(int combined, int moved, const std::string& folder = "C:\\d\\") {
  std::vector<LogCall> calls{{"", 0, static_cast<std::uint32_t>(combined + moved)}};
  for (int i = 0; i < combined; ++i) calls.push_back({folder + "c" + std::to_string(i), 1, 0});
  for (int i = 0; i < moved; ++i) calls.push_back({folder + "m" + std::to_string(i), 2, 0});
  return calls;
}

// Holds the library's log replay in the call of its last path, so a test acts on the window while
// the worker is known to be inside the replay and every row has been handed over.
struct LogGate {
  // Guards every field below; the worker waits on changed while holding it.
  std::mutex mutex;
  std::condition_variable changed;
  VornelDefragLogCB receiver = nullptr;
  std::uint32_t total = 0;
  // Path calls counted so far, compared with total to find the last one.
  std::uint32_t paths = 0;
  // Set when the last path has been handed over; the test polls it through GateReached.
  bool reached = false;
  // Set by the test (or by cleanup) to let the blocked worker return.
  bool open = false;
  // Called before a gated pass so counts from an earlier test do not carry over.
  void Reset() {
    std::lock_guard lock(mutex);
    receiver = nullptr;
    total = 0;
    paths = 0;
    reached = false;
    open = false;
  }
};
// A function-local static, because GatedLogCB is a plain function pointer with no context argument
// and must still find the gate.
LogGate& Gate() {
  static LogGate gate;
  return gate;
}

// Forwards to the window's real receiver first, so the row is already handed over when the call is
// counted. With total 120, the 120th path call sets reached and blocks until open. With a header
// total of 0, paths becomes 1 on the first path and never equals 0, so nothing blocks.
std::int32_t VORNEL_CALL GatedLogCB(const char* text, std::int32_t kind, std::uint32_t total) {
  LogGate& gate = Gate();
  const std::int32_t result = gate.receiver(text, kind, total);
  std::unique_lock lock(gate.mutex);
  if (kind == 0) gate.total = total;
  if (kind != 0 && ++gate.paths == gate.total) {
    gate.reached = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [&] { return gate.open; });
  }
  return result;
}

// Copies the real library table once and replaces only MOXA_Start_CB. It records the log receiver
// the window passes in and registers GatedLogCB in its place, so each pass started by the window
// goes through the gate.
const QZ_Exp& GatedLibrary() {
  static const QZ_Exp table = [] {
    QZ_Exp t = QZ_Exp::Real();
    t.MOXA_Start_CB = [](VornelScannedCB a, VornelAnalyzedCB b, VornelFileAnalyzedCB c, VornelFileMoveCB d,
                         VornelProgressCB e, VornelDefragLogCB f) {
      Gate().receiver = f;
      return E_fun_MOXA_Start_CB(a, b, c, d, e, &GatedLogCB);
    };
    return t;
  }();
  return table;
}

}  // namespace

class DefragReportTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test starts with a fresh form on the gated library and no history file, so history charts
  // show only what the test wrote.
  void init() {
    app_test::ResetEngineAndDrives();
    QVERIFY(folder_.isValid());
    QFile::remove(HistoryPath());
    form_ = std::make_unique<TForm_MOXA>(GatedLibrary(), folder_.path());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Opens the gate before the form and engine are torn down, so a worker still held in GatedLogCB
  // after a failed check can return.
  void cleanup() {
    {
      std::lock_guard lock(Gate().mutex);
      Gate().open = true;
      Gate().changed.notify_all();
    }
    form_.reset();
    app_test::ResetEngineAndDrives();
  }

  // Row numbers run on across both lists (combined 0 to 2, moved 3 and 4); column 1 holds the name
  // and column 2 the folder. The bar's maximum and position both reach the header total of 5.
  void LogRowsNumberAcrossBothListsAndFeedTheTree() {
    Replay(Log(3, 2));
    QCOMPARE(Column(app_test::DefragReportOf(*form_).ListView_MOXA_OFF_Report, 0), (QStringList{"0", "1", "2"}));
    QCOMPARE(Column(app_test::DefragReportOf(*form_).ListView_MOXA_OFL_Report, 0), (QStringList{"3", "4"}));
    QCOMPARE(Column(app_test::DefragReportOf(*form_).ListView_MOXA_OFF_Report, 1), (QStringList{"c0", "c1", "c2"}));
    QCOMPARE(Column(app_test::DefragReportOf(*form_).ListView_MOXA_OFL_Report, 2), (QStringList{"C:\\d\\", "C:\\d\\"}));
    QCOMPARE(form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->maximum(), 5);
    QCOMPARE(form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->value(), 5);
    QCOMPARE(app_test::DefragReportOf(*form_).ProgressPosition, 5);
    QCOMPARE(form_->JSP_MOXA_DefragGird->Label_MOXA_ScanFile->text(),
             QStringLiteral("正生成磁盘碎片整理报告。") + QString(18, QLatin1Char(' ')));
    QCOMPARE(app_test::DefragReportOf(*form_).ReportPaths.Paths(),
             (QStringList{"C:\\d\\", "C:\\d\\c0", "C:\\d\\c1", "C:\\d\\c2", "C:\\d\\m0", "C:\\d\\m1"}));
    // The tree holds the folder with its first file only.
    QTreeWidgetItem* folder = app_test::DefragReportOf(*form_).TreeView_MOXA_DF->topLevelItem(0)->child(0);
    QCOMPARE(treefiles::NodePath(folder), QStringLiteral("C:\\d"));
    QCOMPARE(folder->childCount(), 1);
  }

  // The bar starts at 7 so that the header's reset to 0 shows up as a change. With 120 rows it
  // moves to 0, at rows 50 and 100, and at the maximum of 120. The last moved row is numbered 70 +
  // 49 = 119.
  void BarMovesAtZeroEvery50RowsAndAtTheMaximum() {
    form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->setValue(7);
    QList<int> positions;
    connect(form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag, &QProgressBar::valueChanged, this,
            [&](int value) { positions << value; });
    Replay(Log(70, 50));
    QCOMPARE(positions, (QList<int>{0, 50, 100, 120}));
    QCOMPARE(app_test::DefragReportOf(*form_).ListView_MOXA_OFF_Report->rowCount(), 70);
    QCOMPARE(app_test::DefragReportOf(*form_).ListView_MOXA_OFL_Report->rowCount(), 50);
    QCOMPARE(app_test::DefragReportOf(*form_).ListView_MOXA_OFL_Report->item(49, 0)->text(), QStringLiteral("119"));
  }

  // A second header with total 0 clears the rows but keeps the maximum and position of 5 from the
  // first replay. The value set to 3 by hand ends at 5 again.
  void HeaderWithTotalZeroEmptiesTheListsOnly() {
    Replay(Log(3, 2));
    form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->setValue(3);
    Replay({{"", 0, 0}});
    QCOMPARE(app_test::DefragReportOf(*form_).ListView_MOXA_OFF_Report->rowCount(), 0);
    QCOMPARE(app_test::DefragReportOf(*form_).ListView_MOXA_OFL_Report->rowCount(), 0);
    QCOMPARE(form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->maximum(), 5);
    QCOMPARE(app_test::DefragReportOf(*form_).ProgressPosition, 5);
    QCOMPARE(form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->value(), 5);  // the position equals the maximum: handed over
  }

  // Each line has eight '|' fields; the seventh and eighth give the heights of series 0 and 1. The
  // three-field line and the line with "x" in the seventh field are skipped, which leaves 3/4,
  // 10/0 and 7/7. That gives a maximum of 10 and x = 2 for the third kept point.
  void HistoryChartSkipsUnreadableLinesAndKeepsPointsWithoutAFile() {
    QFile file(HistoryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "2026-01-01|10|5|1|2|E:|3|4\r\n"
        "too|few|pieces\r\n"
        "2026-01-02|10|5|1|2|E:|10|0\r\n"
        "2026-01-03|10|5|1|2|E:|x|9\r\n"
        "2026-01-04|10|5|1|2|E:|7|7\r\n");
    file.close();
    form_->ShowReport();
    app_test::DefragReportOf(*form_).PageControl_MOXA_Report->setCurrentWidget(
        app_test::DefragReportOf(*form_).TabSheet_MOXA_DFS);
    QCOMPARE(form_->Mid().HistoryMax, 10LL);
    QCOMPARE(Heights(app_test::DefragReportOf(*form_).ChartView_MOXA_FS, 0), (QList<double>{3, 10, 7}));
    QCOMPARE(Heights(app_test::DefragReportOf(*form_).ChartView_MOXA_FS, 1), (QList<double>{4, 0, 7}));
    QCOMPARE(ValueAxisMax(app_test::DefragReportOf(*form_).ChartView_MOXA_FS), 10.0);
    QCOMPARE(Points(app_test::DefragReportOf(*form_).ChartView_MOXA_FS, 1).last().x(), 2.0);

    // With the file gone, switching tabs away and back sets HistoryMax to 0 but leaves the points
    // already drawn.
    QVERIFY(QFile::remove(HistoryPath()));
    app_test::DefragReportOf(*form_).PageControl_MOXA_Report->setCurrentWidget(
        app_test::DefragReportOf(*form_).TabSheet_MOXA_OFF);
    app_test::DefragReportOf(*form_).PageControl_MOXA_Report->setCurrentWidget(
        app_test::DefragReportOf(*form_).TabSheet_MOXA_DFS);
    QCOMPARE(form_->Mid().HistoryMax, 0LL);
    QCOMPARE(Heights(app_test::DefragReportOf(*form_).ChartView_MOXA_FS, 0), (QList<double>{3, 10, 7}));
  }

  // The user opens the report, expands the tree and clicks a file while the worker is inside the
  // log replay: nothing reads the library or the volume then; the waiting expansion is done and
  // the charts are drawn once the pass has ended.
  void DepthPassReportUsedWhileTheLogIsReplayed() {
    // The later check expects at least 60 combined rows from this volume.
    auto volume = app_test::MountFragmentedVolume("E:", 60, 60);
    QFile::remove(HistoryPath());
    Gate().Reset();
    bool summaryShown = false;
    // The summary dialog opens the report; any other modal dialog is the mode dialog, where depth
    // mode is chosen.
    ModalAnswerer answer([&](QWidget* window) {
      if (qobject_cast<TForm_MOXA_SDR*>(window) != nullptr) {
        summaryShown = true;
        Click(window, "JvImageBn_MOXA_SDR_ViewDefragReport");
        return;
      }
      Click(window, "JvImage_MOXA_DM");
      Click(window, "JvImageBn_MOXA_DepthDM");
    });
    form_->ShowStep(1);
    form_->JSP_MOXA_DefragMode->RefreshDrives();
    form_->JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Click(form_.get(), "JvImageBn_MOXA_StartDefrag");
    // From here the worker is blocked on the last logged path, inside the replay.
    QTRY_VERIFY_WITH_TIMEOUT(GateReached(), 60000);

    QVERIFY(form_->PassRunning());
    QCOMPARE(app_test::DefragReportOf(*form_).ProgressPosition,
             static_cast<int>(Gate().total));  // every row arrived in the replay
    form_->ShowReport();
    QCOMPARE(form_->JSP_MOXA_DefragReport->Label_MOXA_ReportTitle->text(), QStringLiteral("碎片整理报告"));
    app_test::DefragReportOf(*form_).PageControl_MOXA_Report->setCurrentWidget(
        app_test::DefragReportOf(*form_).TabSheet_MOXA_FS);
    QTreeWidgetItem* data = app_test::DefragReportOf(*form_).TreeView_MOXA_DF->topLevelItem(0)->child(0);
    QCOMPARE(treefiles::NodePath(data), QStringLiteral("E:\\Data"));
    data->setExpanded(true);
    // Expanding does not fill the folder while the pass runs; it keeps its first file only.
    QCOMPARE(data->childCount(), 1);  // waits for the end of the pass
    QTreeWidgetItem* first = data->child(0);
    app_test::DefragReportOf(*form_).TreeView_MOXA_DF->setCurrentItem(first);
    // Clicking a file during the replay draws nothing and records no shown file, since the
    // library's records are not read then.
    app_test::DefragReportOf(*form_).ReportTreeClicked(first);
    QVERIFY(form_->JSP_MOXA_DefragReport->Shared.ShownFile.isEmpty());
    QVERIFY(Points(app_test::DefragReportOf(*form_).ChartView_MOXA_DB, 0).isEmpty());

    {
      std::lock_guard lock(Gate().mutex);
      Gate().open = true;
      Gate().changed.notify_all();
    }
    // Waits for both the window's busy flag and the worker to end, since the charts and the
    // waiting expansion are done only after both.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Mid().Busy && (!form_->Worker() || form_->Worker()->Ended()), 60000);
    QVERIFY(summaryShown);
    QCOMPARE(form_->JSP_MOXA_DefragReport->JPL_MOXA_DefragReport_BG->currentWidget(),
             form_->JSP_MOXA_DefragReport->JSP_MOXA_DMReport);
    QCOMPARE(app_test::DefragReportOf(*form_).PageControl_MOXA_Report->currentWidget(),
             app_test::DefragReportOf(*form_).TabSheet_MOXA_OFF);
    QVERIFY(!form_->PassRunning());

    // Every fragmented file was combined; the folder now lists each logged file once.
    const int rows = app_test::DefragReportOf(*form_).ListView_MOXA_OFF_Report->rowCount() +
                     app_test::DefragReportOf(*form_).ListView_MOXA_OFL_Report->rowCount();
    QVERIFY(app_test::DefragReportOf(*form_).ListView_MOXA_OFF_Report->rowCount() >= 60);
    // The position stays equal to the row count even though the bar itself returns to 0.
    QCOMPARE(form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->value(), 0);  // the end of the pass sets the bar back
    QCOMPARE(app_test::DefragReportOf(*form_).ProgressPosition, rows);
    QSet<QString> logged;
    for (const QTableWidget* list : {app_test::DefragReportOf(*form_).ListView_MOXA_OFF_Report,
                                     app_test::DefragReportOf(*form_).ListView_MOXA_OFL_Report})
      for (const QString& name : Column(list, 1)) logged.insert(name);
    // The deferred expansion now lists each logged name once, counting duplicates across both
    // lists only once.
    QCOMPARE(data->childCount(), logged.size());
    QCOMPARE(ValueAxisMax(app_test::DefragReportOf(*form_).ChartView_MOXA_FS),
             static_cast<double>(form_->Mid().HistoryMax));
    // The history file was removed before the pass, so it holds only this pass's single point.
    QCOMPARE(Points(app_test::DefragReportOf(*form_).ChartView_MOXA_FS, 0).size(), 1);

    // A fragmented file: two extents before (four positions), one after.
    QTreeWidgetItem* fragmented = nullptr;
    for (int i = 0; i < data->childCount() && fragmented == nullptr; ++i)
      if (data->child(i)->text(0) == QStringLiteral("f0.bin")) fragmented = data->child(i);
    QVERIFY(fragmented != nullptr);
    app_test::DefragReportOf(*form_).TreeView_MOXA_DF->setCurrentItem(fragmented);
    app_test::DefragReportOf(*form_).ReportTreeClicked(fragmented);
    QCOMPARE(form_->JSP_MOXA_DefragReport->Shared.ShownFile, QStringLiteral("E:\\Data\\f0.bin"));
    // Four points for two extents before defragmentation.
    QCOMPARE(Points(app_test::DefragReportOf(*form_).ChartView_MOXA_DB, 0).size(), 4);
    QVERIFY(Heights(app_test::DefragReportOf(*form_).ChartView_MOXA_DB, 0).last() >=
            61);  // the second extent lay past 61 %
    // Two points for the single extent after.
    QCOMPARE(Points(app_test::DefragReportOf(*form_).ChartView_MOXA_DA, 0).size(), 2);
    QVERIFY2(volume->CheckConsistency().empty(), volume->CheckConsistency().c_str());

    // A new pass empties the charts, which showed a file of this one; clicked again after it, the
    // same file is drawn again rather than left as it was.
    summaryShown = false;
    // The volume stays checked and the answerer again picks depth mode, so a second pass starts
    // without further setup.
    form_->ShowStep(1);
    Click(form_.get(), "JvImageBn_MOXA_StartDefrag");
    QTRY_VERIFY_WITH_TIMEOUT(summaryShown && !form_->Mid().Busy && (!form_->Worker() || form_->Worker()->Ended()),
                             60000);
    QVERIFY(Points(app_test::DefragReportOf(*form_).ChartView_MOXA_DB, 0).isEmpty());
    QVERIFY(Points(app_test::DefragReportOf(*form_).ChartView_MOXA_DA, 0).isEmpty());
    QVERIFY(form_->JSP_MOXA_DefragReport->Shared.ShownFile.isEmpty());
  }

 private:
  // The history file sits in the temporary folder handed to the form.
  QString HistoryPath() const { return folder_.filePath(QStringLiteral("VLD_INFO.data")); }

  // Takes the gate's mutex because reached is written by the worker thread.
  static bool GateReached() {
    std::lock_guard lock(Gate().mutex);
    return Gate().reached;
  }

  // Calls the log receiver on a worker thread of its own, as the library does during a pass.
  void Replay(const std::vector<LogCall>& calls) {
    HandOverQueue window(nullptr);
    ReceiverContext pass;
    pass.window = &window;
    pass.display = form_.get();
    pass.mid = &form_->Mid();
    std::atomic<bool> done = false;
    std::thread worker([&] {
      ReceiverScope scope(&pass);
      for (const LogCall& call : calls) moxa_cb::DefragLogCB(call.text.c_str(), call.kind, call.total);
      done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    worker.join();
  }

  QTemporaryDir folder_;
  std::unique_ptr<TForm_MOXA> form_;
};

QTEST_MAIN(DefragReportTest)
#include "tst_DefragReport.moc"
