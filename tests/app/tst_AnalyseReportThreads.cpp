// The analysis report while an analysis-only pass still runs: the user expands the tree, clicks
// its folders and files, pages and double-clicks the list as the worker collects fragmented files
// and writes the library's records. The collections change only on the window thread, and no
// click asks the library for a file's extents before the pass has closed its volume (the
// ThreadSanitizer build runs this). Once the pass has ended the same clicks work.
#include <QComboBox>
#include <QLineSeries>
#include <QTest>
#include <QtCharts/QChartView>

#include "AnalysisReportSupport.h"
#include "widgets/ArrayButton.h"

using app_test::ClickNode;
using app_test::NodeAt;

namespace {

// Fragmented files first, in three folders, so the collector hands files over from the first map
// cells on; then contiguous files, so the pass goes on after them.
void MountVolume() {
  auto volume = std::make_shared<vornel::MemoryVolume>(65536);
  std::uint64_t lcn = 16;
  for (int i = 0; i < 120; ++i) {
    const std::string folder = i % 3 == 0 ? "a" : (i % 3 == 1 ? "b\\c" : "d");
    volume->AddFile(folder + "\\f" + std::to_string(i) + ".bin", {{lcn, 2}, {lcn + 30000, 2}});
    lcn += 5;
  }
  for (int i = 0; i < 200; ++i) {
    volume->AddFile("z\\c" + std::to_string(i) + ".bin", {{lcn, 2}});
    lcn += 3;
  }
  std::string why;
  if (!vornel::Drives().Mount("E:", volume, &why)) qFatal("mount refused: %s", why.c_str());
}

QList<QTreeWidgetItem*> AllNodes(QTreeWidget* tree) {
  QList<QTreeWidgetItem*> nodes;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) nodes << tree->topLevelItem(i);
  for (int at = 0; at < nodes.size(); ++at) {
    for (int i = 0; i < nodes[at]->childCount(); ++i) nodes << nodes[at]->child(i);
  }
  return nodes;
}

}  // namespace

class AnalyseReportThreadsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    app_test::ResetEngineAndDrives();
    MountVolume();
  }
  void cleanup() { app_test::ResetEngineAndDrives(); }

  void ClicksWhileTheAnalysisRuns() {
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    app_test::ModalAnswerer answer([](QWidget* window) { app_test::Click(window, "JvImage_MOXA_DM_Analyze"); });

    // A first analysis leaves its rows in the list; a new pass keeps them until it loads its own.
    app_test::StartAnalysisOnAllVolumes(form);
    QVERIFY(app_test::WaitForPassAndList(form));
    QCOMPARE(app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL->topLevelItemCount(), 100);
    QCOMPARE(app_test::AnalysisReportOf(form).PageFiles.size(), 120);

    app_test::PassGate gate;
    app_test::StartAnalysisOnAllVolumes(form);
    QVERIFY(QTest::qWaitFor([&] { return gate.Reached(); }, 60000));
    QVERIFY(form.Mid().Busy);
    QVERIFY(form.PassRunning());
    QVERIFY(app_test::AnalysisReportOf(form).PageFiles.isEmpty());  // the start emptied the collections
    ClickEverything(form);
    // Nothing that needs the library's records happened.
    QVERIFY(form.JSP_MOXA_DefragReport->Shared.ShownFile.isEmpty());
    QVERIFY(app_test::AnalysisReportOf(form).ShownFolder.isEmpty());
    QCOMPARE(app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL->topLevelItemCount(), 100);

    gate.Open();
    while (form.Mid().Busy) {
      ClickEverything(form);
      QCoreApplication::processEvents();
    }
    QVERIFY(app_test::WaitForPassAndList(form));
    QVERIFY(!form.PassRunning());
    // The clicks of the pass's last moments (after it closed its volume) may have drawn a chart
    // already; the ones below start afresh.
    form.JSP_MOXA_DefragReport->Shared.ShownFile.clear();
    app_test::AnalysisReportOf(form).ShownFolder.clear();

    // Every fragmented file reached the collection once, and the tree shows them once expanded.
    QCOMPARE(app_test::AnalysisReportOf(form).AnalyzedPaths.Size(), 123);  // and the three folders
    for (QTreeWidgetItem* node : AllNodes(app_test::AnalysisReportOf(form).TreeView_MOXA_AF)) node->setExpanded(true);
    int files = 0;
    for (QTreeWidgetItem* node : AllNodes(app_test::AnalysisReportOf(form).TreeView_MOXA_AF))
      files += node->childCount() == 0 ? 1 : 0;
    QCOMPARE(files, 120);

    QTreeWidgetItem* file =
        NodeAt(app_test::AnalysisReportOf(form).TreeView_MOXA_AF, QStringLiteral("E:\\b\\c\\f1.bin"));
    QVERIFY(file != nullptr);
    ClickNode(form, file);
    QCOMPARE(form.JSP_MOXA_DefragReport->Shared.ShownFile, QStringLiteral("E:\\b\\c\\f1.bin"));
    const auto series = app_test::AnalysisReportOf(form).ChartView_MOXA_Analyzed_DB->chart()->series();
    QCOMPARE(static_cast<QLineSeries*>(series.value(0))->count(), 4);
    ClickNode(form, NodeAt(app_test::AnalysisReportOf(form).TreeView_MOXA_AF, QStringLiteral("E:\\b")));
    QCOMPARE(app_test::AnalysisReportOf(form).ShownFolder, QStringLiteral("E:\\b"));
    QCOMPARE(app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL->topLevelItemCount(), 40);
  }

 private:
  // Expands and clicks every node of the tree, pages the list both ways, switches its view and
  // double-clicks its first row.
  static void ClickEverything(TForm_MOXA& form) {
    for (QTreeWidgetItem* node : AllNodes(app_test::AnalysisReportOf(form).TreeView_MOXA_AF)) {
      node->setExpanded(true);
      ClickNode(form, node);
    }
    for (int column : {3, 1, 2, 0}) app_test::AnalysisReportOf(form).AButton_MOXA_AF_Show->ClickButton(column);
    app_test::AnalysisReportOf(form).ComboBox_MOXA_AFSelect->setCurrentIndex(1);
    if (QTreeWidgetItem* row = app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL->topLevelItem(0)) {
      app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL->setCurrentItem(row);
      app_test::AnalysisReportOf(form).AnalysedListDoubleClicked();
    }
    app_test::AnalysisReportOf(form).ComboBox_MOXA_AFSelect->setCurrentIndex(0);
  }
};

QTEST_MAIN(AnalyseReportThreadsTest)
#include "tst_AnalyseReportThreads.moc"
