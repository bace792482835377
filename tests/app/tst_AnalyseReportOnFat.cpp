// End to end on a FAT image made with mkfs.fat and mtools, through the real library: an
// analysis-only pass from the start button fills the analysis report with exactly the files that
// mshowfat shows in more than one run, each once, with 2n - 1 in the fragment column for n runs;
// then the report's defragment button with "深度碎片整理" runs a depth pass, after which mshowfat
// shows those files in one run and fsck.fat finds the volume clean.
#include <QFile>
#include <QMap>
#include <QRadioButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>

#include "AnalysisReportSupport.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "tests/support/FatFixture.h"

namespace {

namespace vt = vornel::testing;

// The runs of a cluster chain: a new run wherever the next cluster does not follow.
int RunsOf(const std::vector<std::uint32_t>& chain) {
  int runs = chain.empty() ? 0 : 1;
  for (std::size_t i = 1; i < chain.size(); ++i) runs += chain[i] != chain[i - 1] + 1 ? 1 : 0;
  return runs;
}

// Every file of the image with more than one run, as the program names it ("E:\a\b.bin").
QMap<QString, int> FragmentedFilesOf(const vt::FatImage& image) {
  QMap<QString, int> files;
  for (const std::string& path : image.ListAll()) {
    if (path.empty() || path.back() == '/') continue;
    const int runs = RunsOf(image.ChainOf(path));
    if (runs > 1) files.insert(QStringLiteral("E:\\") + QString::fromStdString(path).replace('/', '\\'), runs);
  }
  return files;
}

}  // namespace

class AnalyseReportOnFatTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { vt::RequireFatTools(); }
  void init() { app_test::ResetEngineAndDrives(); }
  void cleanup() { app_test::ResetEngineAndDrives(); }

  void AnalysisListsTheFragmentedFilesThenDepthPass() {
    vt::FatImage image(vt::MakeTempFolder("analysis-report"), "E.img", vt::FatImageOptions{});
    vt::FillSampleVolume(image);
    const std::uint32_t cluster = image.ClusterBytes();
    image.MakeFolder("More");
    for (int i = 0; i < 4; ++i) {
      image.AddFragmentedFile("More/piece " + std::to_string(i) + ".bin",
                              vt::BlockContent("piece" + std::to_string(i), cluster * 4), 3);
    }
    const QMap<QString, int> expected = FragmentedFilesOf(image);
    QVERIFY(expected.size() >= 6);
    const auto checksums = image.ChecksumAll();
    QVERIFY2(VornelDrive_Mount("E:", image.Path().c_str()) != 0, VornelDrive_LastError());

    QTemporaryDir folder;
    TForm_MOXA form(app_test::RecordingLibrary(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    {
      app_test::ModalAnswerer answer([](QWidget* window) { app_test::Click(window, "JvImage_MOXA_DM_Analyze"); });
      app_test::StartAnalysisOnAllVolumes(form);
      QVERIFY(app_test::WaitForPassAndList(form));
    }

    // The collection holds each fragmented file once (and its folders, which end in a backslash).
    QStringList collected;
    for (const QString& entry : app_test::AnalysisReportOf(form).AnalyzedPaths.Paths()) {
      if (!entry.endsWith(QLatin1Char('\\'))) collected << entry;
    }
    QStringList sorted = collected;
    sorted.sort();
    QCOMPARE(sorted, expected.keys());
    QCOMPARE(app_test::AnalysisReportOf(form).PageFiles, collected);
    QTreeWidget* list = app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL;
    QCOMPARE(list->topLevelItemCount(), expected.size());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = list->topLevelItem(i);
      const QString path = row->text(3) + row->text(0);
      QVERIFY2(expected.contains(path), qPrintable(path));
      QCOMPARE(row->text(1), QString::number(2 * expected.value(path) - 1));
    }
    QVERIFY(app_test::AnalysisReportOf(form).RButton_MOXA_SAR_TD->isChecked());
    QCOMPARE(form.JSP_MOXA_DefragReport->JPL_MOXA_DefragReport_BG->currentWidget(),
             form.JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport);

    // Defragment from the report, depth chosen: a new pass of the same targets in depth mode.
    app_test::Calls().Take();
    app_test::AnalysisReportOf(form).RButton_MOXA_SAR_FD->setChecked(true);
    app_test::AnalysisReportOf(form).RButton_MOXA_SAR_TD->setChecked(true);
    QCOMPARE(app_test::AnalysisReportOf(form).RButton_MOXA_SAR_TD->text(), QStringLiteral("深度碎片整理"));
    bool summaryShown = false;
    {
      app_test::ModalAnswerer answer([&](QWidget* window) {
        summaryShown = qobject_cast<TForm_MOXA_SDR*>(window) != nullptr;
        app_test::Click(window, "JvImageBn_MOXA_SDR_OK");
      });
      app_test::Click(&form, "JvImageBn_MOXA_SAR_Defrag");
      QVERIFY(app_test::WaitForPassAndList(form));
    }
    QVERIFY(summaryShown);
    const auto calls = app_test::Calls().Take();
    QVERIFY(std::find(calls.begin(), calls.end(), "AddFiles E:\\") != calls.end());
    QVERIFY(std::find(calls.begin(), calls.end(), "SetDefragMode 1") != calls.end());
    QVERIFY(std::find(calls.begin(), calls.end(), "GetDefragLog") != calls.end());
    // Its log fills the defragmentation report: every file that was fragmented is among the
    // combined files.
    QSet<QString> combined;
    for (int i = 0; i < app_test::DefragReportOf(form).ListView_MOXA_OFF_Report->rowCount(); ++i) {
      combined.insert(app_test::DefragReportOf(form).ListView_MOXA_OFF_Report->item(i, 2)->text() +
                      app_test::DefragReportOf(form).ListView_MOXA_OFF_Report->item(i, 1)->text());
    }
    for (const QString& path : expected.keys()) QVERIFY2(combined.contains(path), qPrintable(path));

    // The image is consistent, every file holds its bytes, and the fragmented files are whole.
    QVERIFY(VornelDrive_Unmount("E:") != 0);
    std::string fsck;
    QVERIFY2(image.Fsck(false, &fsck) == 0, fsck.c_str());
    QVERIFY(image.ChecksumAll() == checksums);
    QCOMPARE(FragmentedFilesOf(image).size(), 0);
  }
};

QTEST_MAIN(AnalyseReportOnFatTest)
#include "tst_AnalyseReportOnFat.moc"
