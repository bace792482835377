// The analysis report after real analysis-only passes through the library on memory volumes: the
// counters and the preselected answer, the list's pages and columns, the folder lists and charts of
// the tree, the list's double-click, and the start of a pass from the report's answer.
#include <QComboBox>
#include <QLineSeries>
#include <QRadioButton>
#include <QTest>
#include <QtCharts/QChartView>

#include "AnalysisReportSupport.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/ArrayButton.h"

using app_test::ClickNode;
using app_test::ListColumn;
using app_test::NodeAt;

namespace {

// Object names of the two pages of JPL_MOXA_AF_INFO. The combo box's index 0 shows the file list
// and index 1 shows the chart.
const QString kListPage = QStringLiteral("JSP_MOXA_AF_FL");
const QString kChartPage = QStringLiteral("JSP_MOXA_AF_ChartView");

// Mounts the volume under the letter or ends the whole test run with the refusal reason. It
// returns the volume so the caller can keep it.
std::shared_ptr<vornel::MemoryVolume> Mount(const std::string& letter, std::shared_ptr<vornel::MemoryVolume> volume) {
  std::string why;
  if (!vornel::Drives().Mount(letter, volume, &why)) qFatal("mount refused: %s", why.c_str());
  return volume;
}

// Fragmented files of 2 and 3 extents with chosen sizes, in E:\a\, E:\ab\ and E:\a\sub\.
std::shared_ptr<vornel::MemoryVolume> MountFolders() {
  // Each brace pair is one extent, starting cluster then length. The last argument is the file's
  // size in bytes, which is independent of its clusters.
  auto volume = std::make_shared<vornel::MemoryVolume>(65536);
  volume->AddFile("a\\three.bin", {{100, 2}, {300, 2}, {500, 2}}, vornel::kAttrArchive, 1048576);
  volume->AddFile("a\\two.bin", {{110, 2}, {310, 2}}, vornel::kAttrArchive, 1023);
  // One extent, so the file is not fragmented and never appears in the list.
  volume->AddFile("a\\whole.bin", {{120, 4}}, vornel::kAttrArchive, 4096);
  // The folder "ab" shares the prefix "a", which checks how folder lists match paths.
  volume->AddFile("ab\\next.bin", {{130, 1}, {330, 1}}, vornel::kAttrArchive, 1024);
  volume->AddFile("a\\sub\\deep.bin", {{140, 1}, {340, 1}}, vornel::kAttrArchive, 2048);
  return Mount("E:", volume);
}

}  // namespace

class AnalyseReportTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test starts with an empty drive table and an empty call log, so it sees only its own
  // mounts and calls.
  void init() {
    app_test::ResetEngineAndDrives();
    app_test::Calls().Take();
    QVERIFY(folder_.isValid());
  }

  void cleanup() {
    // The window goes first, so its end, which stops and awaits any pass, happens before the
    // engine it used is reset.
    form_.reset();
    app_test::ResetEngineAndDrives();
  }

  void SummaryTextsAndPreselectedAnswer_data() {
    QTest::addColumn<int>("fragmented");
    QTest::addColumn<int>("contiguous");
    QTest::addColumn<QString>("checked");
    // Forty fragmented files among fifty colour cells, so the depth answer is preselected.
    QTest::newRow("fragmented cells: depth") << 40 << 10 << "RButton_MOXA_SAR_TD";
    // About three files a cell: the one fragmented file colours no cell.
    QTest::newRow("no fragmented cell: fast") << 1 << 5000 << "RButton_MOXA_SAR_FD";
    // With nothing fragmented, "do not defragment" is preselected.
    QTest::newRow("nothing fragmented: none") << 0 << 30 << "RButton_MOXA_SAR_NOTD";
  }
  void SummaryTextsAndPreselectedAnswer() {
    QFETCH(int, fragmented);
    QFETCH(int, contiguous);
    QFETCH(QString, checked);
    app_test::MountFragmentedVolume("E:", fragmented, contiguous);
    // RunAnalysis leaves form_ set, and every check below reads that window.
    RunAnalysis();

    QCOMPARE(app_test::AnalysisReportOf(*form_).Label_MOXA_SAR_Volumes->text(),
             QStringLiteral("对分区\"E: \"的碎片文件如何处理？  "));
    // The scanned count holds the folder Data too.
    QCOMPARE(app_test::AnalysisReportOf(*form_).Label_MOXA_SAR_ScannedFilesNum->text(),
             QStringLiteral("扫描文件：    \t\t%1").arg(fragmented + contiguous + 1));
    QCOMPARE(app_test::AnalysisReportOf(*form_).Label_MOXA_SAR_FFilesNum->text(),
             QStringLiteral("碎片文件：       \t%1").arg(fragmented));
    auto* radio = form_->findChild<QRadioButton*>(checked);
    QVERIFY(radio != nullptr && radio->isChecked());
    // The fourth answer is never the preselected one in these rows.
    QVERIFY(!app_test::AnalysisReportOf(*form_).RButton_MOXA_SAR_ID->isChecked());

    // The report page opens by itself on the analysis page.
    QCOMPARE(form_->JPL_MOXA->currentWidget(), form_->JSP_MOXA_DefragReport);
    QCOMPARE(form_->JSP_MOXA_DefragReport->JPL_MOXA_DefragReport_BG->currentWidget(),
             form_->JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport);
    // The list holds one page, so it never shows more than 100 rows.
    QCOMPARE(app_test::AnalysisReportOf(*form_).ListView_MOXA_Analyzed_FL->topLevelItemCount(),
             std::min(fragmented, 100));
    // With nothing fragmented, the tree stays empty and the index reads 0/0. Otherwise every row
    // fits on one page.
    if (fragmented == 0) {
      QCOMPARE(app_test::AnalysisReportOf(*form_).TreeView_MOXA_AF->topLevelItemCount(), 0);
      QCOMPARE(app_test::AnalysisReportOf(*form_).Label_MOXA_AF_IndexShow->text(),
               QStringLiteral("0/0"));  // as the window showed it
    } else {
      QCOMPARE(app_test::AnalysisReportOf(*form_).Label_MOXA_AF_IndexShow->text(), QStringLiteral("1/1"));
    }
    // The file-list panel stays hidden after the analysis.
    QVERIFY(app_test::AnalysisReportOf(*form_).Panel_MOXA_AF_FL_BG->isHidden());
    QVERIFY(app_test::AnalysisReportOf(*form_).TreeView_MOXA_AF->isEnabled() &&
            app_test::AnalysisReportOf(*form_).ListView_MOXA_Analyzed_FL->isEnabled());
  }

  // 250 fragmented files: pages of 100, 100 and 50, each file on exactly one page.
  void PagingThroughTheFiles() {
    // 250 fragmented files give ceil(250/100) = 3 pages.
    app_test::MountFragmentedVolume("E:", 250, 5);
    RunAnalysis();
    QCOMPARE(app_test::AnalysisReportOf(*form_).PageFiles.size(), 250);
    QCOMPARE(app_test::AnalysisReportOf(*form_).Label_MOXA_AF_IndexShow->text(), QStringLiteral("1/3"));
    const QStringList firstPage = ListColumn(app_test::AnalysisReportOf(*form_).ListView_MOXA_Analyzed_FL, 0);
    // Names f0.bin to f249.bin are all distinct, so the set's size counts distinct files seen
    // across all pages.
    QSet<QString> seen(firstPage.begin(), firstPage.end());
    QCOMPARE(seen.size(), 100);

    // The button column clicked, then the page index and row count expected after it. The trace
    // shows the columns: 0 is "<<", 1 is "<", 2 is ">" and 3 is ">>".
    struct Click {
      int column;
      int page;
      int rows;
    };
    // "<" on the first page and ">" on the last change nothing; ">>" goes at most to the last
    // page, "<<" at most to the first.
    const Click clicks[] = {{1, 0, 100}, {2, 1, 100}, {3, 2, 50}, {2, 2, 50}, {0, 0, 100}, {3, 2, 50}, {1, 1, 100}};
    for (const Click& click : clicks) {
      app_test::AnalysisReportOf(*form_).ComboBox_MOXA_AFSelect->setCurrentIndex(1);  // the buttons return to the list
      // The chart is shown first through the combo box, so each click must also bring the list
      // back.
      app_test::AnalysisReportOf(*form_).AButton_MOXA_AF_Show->ClickButton(click.column);
      const QString where = QStringLiteral("column %1").arg(click.column);
      QCOMPARE(app_test::AnalysisReportOf(*form_).JPL_MOXA_AF_INFO->currentWidget()->objectName(), kListPage);
      QCOMPARE(app_test::AnalysisReportOf(*form_).ComboBox_MOXA_AFSelect->currentIndex(), 0);
      QVERIFY2(app_test::AnalysisReportOf(*form_).PageIndex == click.page, qPrintable(where));
      QVERIFY2(app_test::AnalysisReportOf(*form_).ListView_MOXA_Analyzed_FL->topLevelItemCount() == click.rows,
               qPrintable(where));
      QCOMPARE(app_test::AnalysisReportOf(*form_).Label_MOXA_AF_IndexShow->text(),
               QStringLiteral("%1/3").arg(click.page + 1));
      for (const QString& name : ListColumn(app_test::AnalysisReportOf(*form_).ListView_MOXA_Analyzed_FL, 0))
        seen.insert(name);
      QVERIFY(app_test::AnalysisReportOf(*form_).Panel_MOXA_AF_FL_BG->isHidden());
    }
    // After the walk back and forth, every one of the 250 files was seen on some page.
    QCOMPARE(seen.size(), 250);
  }

  // With exactly 100 files there is one page. Every button only returns to the list and stays on
  // page 0.
  void HundredFilesOrFewerButtonsOnlyShowTheList() {
    app_test::MountFragmentedVolume("E:", 100, 5);
    RunAnalysis();
    QCOMPARE(app_test::AnalysisReportOf(*form_).ListView_MOXA_Analyzed_FL->topLevelItemCount(), 100);
    for (int column = 0; column < 4; ++column) {
      app_test::AnalysisReportOf(*form_).ComboBox_MOXA_AFSelect->setCurrentIndex(1);
      // Index 1 of the combo box switches the panel to the chart page.
      QCOMPARE(app_test::AnalysisReportOf(*form_).JPL_MOXA_AF_INFO->currentWidget()->objectName(), kChartPage);
      app_test::AnalysisReportOf(*form_).AButton_MOXA_AF_Show->ClickButton(column);
      QCOMPARE(app_test::AnalysisReportOf(*form_).JPL_MOXA_AF_INFO->currentWidget()->objectName(), kListPage);
      QCOMPARE(app_test::AnalysisReportOf(*form_).PageIndex, 0);
      QCOMPARE(app_test::AnalysisReportOf(*form_).ListView_MOXA_Analyzed_FL->topLevelItemCount(), 100);
      QCOMPARE(app_test::AnalysisReportOf(*form_).Label_MOXA_AF_IndexShow->text(), QStringLiteral("1/1"));
    }
  }

  void RowsFolderListsAndCharts() {
    MountFolders();
    RunAnalysis();
    QTreeWidget* list = app_test::AnalysisReportOf(*form_).ListView_MOXA_Analyzed_FL;
    // Every fragmented file once, in analysis order; the contiguous one is not listed.
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = list->topLevelItem(i);
      rows << QStringList{row->text(0), row->text(1), row->text(2), row->text(3)}.join(QLatin1Char('|'));
    }
    // The expected size texts below assume this formatting of 1024 bytes under the user's
    // separators, so it is checked first.
    const QString oneKilo = QString::fromStdString(vornel::common::SizeText(1024, UserSeparators()));
    QCOMPARE(oneKilo, QStringLiteral("1.00 KB"));
    // 1023 bytes stay in bytes while 1024 bytes become 1.00 KB. deep.bin was added last but is
    // expected before next.bin, so the row order is not the order of AddFile.
    QCOMPARE(rows,
             (QStringList{QStringLiteral("three.bin|5|1.00 MB|E:\\a\\"), QStringLiteral("two.bin|3|1023 Byte|E:\\a\\"),
                          QStringLiteral("deep.bin|3|2.00 KB|E:\\a\\sub\\"),
                          QStringLiteral("next.bin|3|1.00 KB|E:\\ab\\")}));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("碎片"));
    QCOMPARE(list->columnWidth(3), 203);

    // A folder lists the files whose path holds its path: E:\a takes E:\ab\ along, as it
    // follows; the root lists everything.
    const struct {
      QString folder;
      int rows;
    } folders[] = {{QStringLiteral("E:\\a\\sub"), 1},
                   {QStringLiteral("E:\\a"), 4},
                   {QStringLiteral("E:\\ab"), 1},
                   {QStringLiteral("E:"), 4}};
    // Each folder node is clicked as the user would click it, and the list is then refilled with
    // that folder's files.
    for (const auto& folder : folders) {
      QTreeWidgetItem* node = NodeAt(app_test::AnalysisReportOf(*form_).TreeView_MOXA_AF, folder.folder);
      QVERIFY2(node != nullptr, qPrintable(folder.folder));
      ClickNode(*form_, node);
      // The folder shown is the clicked node's full path, without a trailing backslash.
      QCOMPARE(app_test::AnalysisReportOf(*form_).ShownFolder, folder.folder);
      QVERIFY2(list->topLevelItemCount() == folder.rows, qPrintable(folder.folder));
      QCOMPARE(app_test::AnalysisReportOf(*form_).JPL_MOXA_AF_INFO->currentWidget()->objectName(), kListPage);
    }

    // A file node draws its chart; so does a row's double-click.
    app_test::AnalysisReportOf(*form_).TreeView_MOXA_AF->topLevelItem(0)->setExpanded(true);
    QTreeWidgetItem* node =
        NodeAt(app_test::AnalysisReportOf(*form_).TreeView_MOXA_AF, QStringLiteral("E:\\a\\three.bin"));
    QVERIFY(node != nullptr);
    ClickNode(*form_, node);
    // A file node sets the shared shown file and clears the folder shown.
    QCOMPARE(form_->JSP_MOXA_DefragReport->Shared.ShownFile, QStringLiteral("E:\\a\\three.bin"));
    QVERIFY(app_test::AnalysisReportOf(*form_).ShownFolder.isEmpty());
    // The combo box follows to the chart, so the list and the chart never show at once.
    QCOMPARE(app_test::AnalysisReportOf(*form_).ComboBox_MOXA_AFSelect->currentIndex(), 1);
    QCOMPARE(app_test::AnalysisReportOf(*form_).JPL_MOXA_AF_INFO->currentWidget()->objectName(), kChartPage);
    QCOMPARE(ChartPoints(), 6);  // three extents: six values

    // Back on the list, which still holds the root's four rows, so next.bin can be found there.
    app_test::AnalysisReportOf(*form_).ComboBox_MOXA_AFSelect->setCurrentIndex(0);
    QCOMPARE(app_test::AnalysisReportOf(*form_).JPL_MOXA_AF_INFO->currentWidget()->objectName(), kListPage);
    const QList<QTreeWidgetItem*> found = list->findItems(QStringLiteral("next.bin"), Qt::MatchExactly, 0);
    QCOMPARE(found.size(), 1);
    list->setCurrentItem(found[0]);
    // The double-click handler is called directly and acts on the list's current item.
    app_test::AnalysisReportOf(*form_).AnalysedListDoubleClicked();
    QCOMPARE(form_->JSP_MOXA_DefragReport->Shared.ShownFile, QStringLiteral("E:\\ab\\next.bin"));
    QCOMPARE(app_test::AnalysisReportOf(*form_).JPL_MOXA_AF_INFO->currentWidget()->objectName(), kChartPage);
    // next.bin has two extents, so the chart has four values.
    QCOMPARE(ChartPoints(), 4);
  }

  // Thirty fragmented and thirty contiguous files, so the pass has something to move.
  void DefragmentFromTheAnalysis() {
    app_test::MountFragmentedVolume("E:", 30, 30);
    RunAnalysis();
    // The analysis pass's calls are dropped, so only the calls from the report's button are
    // checked.
    app_test::Calls().Take();

    // "Do not defragment": nothing starts.
    app_test::AnalysisReportOf(*form_).RButton_MOXA_SAR_NOTD->setChecked(true);
    app_test::Click(form_.get(), "JvImageBn_MOXA_SAR_Defrag");
    QVERIFY(!form_->Mid().Busy);
    // No export was called at all, not even the start's initialisation.
    QVERIFY(app_test::Calls().Take().empty());
    QCOMPARE(form_->JPL_MOXA->currentWidget(), form_->JSP_MOXA_DefragReport);
    // The report step still opens on this page.
    form_->ShowStep(1);
    app_test::Click(form_.get(), "ImgExButton_MOXA_Step_ViewReport");
    QCOMPARE(form_->JSP_MOXA_DefragReport->JPL_MOXA_DefragReport_BG->currentWidget(),
             form_->JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport);

    // Depth: a new pass, analysis included, in depth mode, without the mode dialog.
    app_test::AnalysisReportOf(*form_).RButton_MOXA_SAR_TD->setChecked(true);
    // The only modal window expected is the summary, which is closed with its OK button. Any other
    // window fails the check.
    app_test::ModalAnswerer answer([](QWidget* window) {
      QVERIFY(qobject_cast<TForm_MOXA_SDR*>(window) != nullptr);
      app_test::Click(window, "JvImageBn_MOXA_SDR_OK");
    });
    app_test::Click(form_.get(), "JvImageBn_MOXA_SAR_Defrag");
    // The answerer lives until the end of the test, so it also covers the summary that opens when
    // this pass ends.
    QVERIFY(app_test::WaitForPassAndList(*form_));
    const auto calls = app_test::Calls().Take();
    QVERIFY(std::find(calls.begin(), calls.end(), "Start_Analyze") != calls.end());
    // The depth answer reaches the library as mode 1.
    QVERIFY(std::find(calls.begin(), calls.end(), "SetDefragMode 1") != calls.end());
    QCOMPARE(form_->DefragMode(), vornel::common::ProgramMode::Depth);
    // A defragmentation pass leaves the analysis collections empty, as the start left them.
    QCOMPARE(app_test::AnalysisReportOf(*form_).AnalyzedPaths.Size(), 0);
    QCOMPARE(app_test::AnalysisReportOf(*form_).TreeView_MOXA_AF->topLevelItemCount(), 0);
  }

 private:
  // Opens a fresh window over the recording library and the temporary folder, then runs an
  // analysis-only pass on every volume. The answerer picks "analyse" in the mode dialog and is
  // gone once this returns.
  void RunAnalysis() {
    form_ = std::make_unique<TForm_MOXA>(app_test::RecordingLibrary(), folder_.path());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    app_test::ModalAnswerer answer([](QWidget* window) { app_test::Click(window, "JvImage_MOXA_DM_Analyze"); });
    app_test::StartAnalysisOnAllVolumes(*form_);
    QVERIFY(app_test::WaitForPassAndList(*form_));
  }

  // Returns -1 when the chart has no series. Otherwise it counts the points of the first series,
  // which is taken to be a line series.
  int ChartPoints() const {
    const auto series = app_test::AnalysisReportOf(*form_).ChartView_MOXA_Analyzed_DB->chart()->series();
    if (series.isEmpty()) return -1;
    return static_cast<int>(static_cast<QLineSeries*>(series[0])->count());
  }

  // Created with the test object and shared by every test. init checks that it exists.
  QTemporaryDir folder_;
  std::unique_ptr<TForm_MOXA> form_;
};

// Builds the application and runs each private slot as a test, with init before it and cleanup
// after it.
QTEST_MAIN(AnalyseReportTest)
#include "tst_AnalyseReport.moc"
