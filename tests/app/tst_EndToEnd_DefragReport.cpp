// End to end on a FAT image made with mkfs.fat and mtools, through the real library: a depth pass
// started from the start button fills the defragmentation report from its log, and the image is
// still sound afterwards.
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineSeries>
#include <QSet>
#include <QTest>

#include "AppTestSupport.h"
#include "tests/support/FatFixture.h"
#include "window/Unit_MOXA_Form.h"

using vornel::testing::FatImage;

namespace {

// True when mshowfat shows the file's chain in more than one run.
bool Fragmented(const FatImage& image, const std::string& path) {
  const std::vector<std::uint32_t> chain = image.ChainOf(path);
  for (std::size_t i = 1; i < chain.size(); ++i)
    if (chain[i] != chain[i - 1] + 1) return true;
  return false;
}

QSet<QString> Paths(const QTableWidget* list) {
  QSet<QString> paths;
  for (int row = 0; row < list->rowCount(); ++row)
    paths.insert((list->item(row, 2)->text() + list->item(row, 1)->text()).toUpper());
  return paths;
}

}  // namespace

class EndToEndDefragReportTest : public QObject {
  Q_OBJECT

 private slots:
  void DepthPassLogFillsTheDefragmentationReport() {
    vornel::testing::RequireFatTools();
    app_test::ResetEngineAndDrives();
    const std::string folder = vornel::testing::MakeTempFolder("app_defrag_report");
    FatImage image(folder, "volume.img", {});
    const std::uint32_t cluster = image.ClusterBytes();
    image.MakeFolder("Docs");
    image.MakeFolder("Docs/Deep");
    image.AddFile("Docs/plain.txt", vornel::testing::BlockContent("plain", cluster * 2));
    image.AddFragmentedFile("Docs/three.bin", vornel::testing::BlockContent("three", cluster * 4 + 9), 3);
    image.AddFragmentedFile("Docs/Deep/two.bin", vornel::testing::BlockContent("two", cluster * 3), 2);
    image.AddFragmentedFile("four.bin", vornel::testing::BlockContent("four", cluster * 6), 4);
    QSet<QString> fragmented;
    for (const std::string& path : image.ListAll()) {
      if (!path.empty() && path.back() != '/' && Fragmented(image, path)) {
        QString windowsPath = QStringLiteral("E:\\") + QString::fromStdString(path);
        fragmented.insert(windowsPath.replace(QLatin1Char('/'), QLatin1Char('\\')).toUpper());
      }
    }
    QCOMPARE(fragmented.size(), 3);
    const auto checksums = image.ChecksumAll();
    QCOMPARE(VornelDrive_Mount("E:", image.Path().c_str()), 1);

    QTemporaryDir programFolder;
    TForm_MOXA form(QZ_Exp::Real(), programFolder.path());
    app_test::DepthPassFromTheStartButton(form);
    if (QTest::currentTestFailed()) return;

    // The summary's report button opened the defragmentation report on its first tab.
    QCOMPARE(form.JPL_MOXA->currentWidget(), form.JSP_MOXA_DefragReport);
    QCOMPARE(form.JSP_MOXA_DefragReport->JPL_MOXA_DefragReport_BG->currentWidget(),
             form.JSP_MOXA_DefragReport->JSP_MOXA_DMReport);
    QCOMPARE(form.JSP_MOXA_DefragReport->Label_MOXA_ReportTitle->text(), QStringLiteral("碎片整理报告"));
    // Every file that lay in pieces was combined, and is listed once.
    const QSet<QString> combined = Paths(app_test::DefragReportOf(form).ListView_MOXA_OFF_Report);
    QCOMPARE(combined, fragmented);
    QCOMPARE(app_test::DefragReportOf(form).ListView_MOXA_OFF_Report->rowCount(), fragmented.size());
    const int rows = app_test::DefragReportOf(form).ListView_MOXA_OFF_Report->rowCount() +
                     app_test::DefragReportOf(form).ListView_MOXA_OFL_Report->rowCount();
    QCOMPARE(app_test::DefragReportOf(form).ProgressPosition, rows);
    QCOMPARE(app_test::DefragReportOf(form).ReportPaths.Size(),
             rows + QSet<QString>([&] {
                      QSet<QString> folders;
                      for (const QTableWidget* list : {app_test::DefragReportOf(form).ListView_MOXA_OFF_Report,
                                                       app_test::DefragReportOf(form).ListView_MOXA_OFL_Report})
                        for (int row = 0; row < list->rowCount(); ++row)
                          folders.insert(list->item(row, 2)->text().toUpper());
                      return folders;
                    }())
                        .size());

    // The file of three pieces: its folder node, and its charts before (three extents) and after (one).
    app_test::DefragReportOf(form).PageControl_MOXA_Report->setCurrentWidget(
        app_test::DefragReportOf(form).TabSheet_MOXA_FS);
    const QList<QTreeWidgetItem*> found = app_test::DefragReportOf(form).TreeView_MOXA_DF->findItems(
        QStringLiteral("three.bin"), Qt::MatchFixedString | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    QCOMPARE(treefiles::NodePath(found.first()).toUpper(), QStringLiteral("E:\\DOCS\\THREE.BIN"));
    app_test::DefragReportOf(form).TreeView_MOXA_DF->setCurrentItem(found.first());
    app_test::DefragReportOf(form).ReportTreeClicked(found.first());
    const auto pointsOf = [](QChartView* view) {
      return static_cast<QLineSeries*>(view->chart()->series().first())->points().size();
    };
    QCOMPARE(pointsOf(app_test::DefragReportOf(form).ChartView_MOXA_DB), 6);
    QCOMPARE(pointsOf(app_test::DefragReportOf(form).ChartView_MOXA_DA), 2);

    app_test::ResetEngineAndDrives();  // unmounts: the image is written back
    QCOMPARE(image.Fsck(false), 0);
    QCOMPARE(image.ChecksumAll(), checksums);
    QVERIFY(!Fragmented(image, "Docs/three.bin"));
  }
};

QTEST_MAIN(EndToEndDefragReportTest)
#include "tst_EndToEnd_DefragReport.moc"
