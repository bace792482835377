// Renders the main window on each page, and the dialogs, to PNG files in the build folder for
// people to look at. Asserts only that each file was written and is not blank.
#include <QDir>
#include <QMessageBox>
#include <QSet>
#include <QTest>

#include "AppTestSupport.h"
#include "common/ProgramPaths.h"
#include "dialogs/Unit_MOXA_Form_About.h"
#include "dialogs/Unit_MOXA_Form_DefragMode.h"
#include "dialogs/Unit_MOXA_Form_Settings.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "dialogs/VolumeBrowseDialog.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/WindowStyle.h"
#include "window/Unit_MOXA_Form.h"

using app_test::Click;

// Each slot builds its own main window over a temporary folder, drives it through pages and
// dialogs, and writes one PNG per state through Save. Both slots reset the engine and drives at
// the start and at the end, so volumes mounted for one slot are gone before the other runs.
class ScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The program style is applied before any window is built, so every screenshot carries it.
    window_style::ApplyProgramStyle(*qApp);
    // The output folder is made once here, so each Save only writes into it; mkpath also succeeds
    // when the folder already exists.
    QVERIFY(QDir().mkpath(QStringLiteral(PRO_MOXA_TEST_OUTPUT_DIR)));
  }

  void EveryPageAndDialog() {
    app_test::ResetEngineAndDrives();
    // Two volumes are mounted, so the volume list has more than one entry.
    app_test::MountFragmentedVolume("C:", 300, 500);
    app_test::MountFragmentedVolume("D:", 20, 900);
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The first volume is checked and made current, then its details are shown, so the first
    // picture has a selected volume with its information filled in.
    form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->setCheckState(0, Qt::Checked);
    form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->setCurrentItem(
        form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0));
    form.JSP_MOXA_DefragMode->ShowDiskInformation(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume);
    Save(&form, "1_select_volumes");

    form.JSP_MOXA_DefragMode->OpenFilesAndFoldersPage();
    form.JSP_MOXA_DefragMode->AddFolderPath(QStringLiteral("C:\\Data"));
    form.JSP_MOXA_DefragMode->AddFilePaths({QStringLiteral("D:\\Data\\f1.bin"), QStringLiteral("D:\\Data\\c7.bin")});
    Save(&form, "1_select_files_and_folders");
    // The left panel goes back to the volume page, so the later steps start from the volume list.
    form.JSP_MOXA_DefragMode->JPL_MOXA_DM_Left->setCurrentWidget(form.JSP_MOXA_DefragMode->JSP_MOXA_MD_L_Volume);

    // Shown (not modally) so their show handlers run, saved, hidden again.
    form.Form_MOXA_DefragMode->show();
    Save(form.Form_MOXA_DefragMode, "dialog_mode_first_page");
    // Switching the dialog's page and saving again gives the second picture of the same dialog
    // without closing it.
    form.Form_MOXA_DefragMode->JPL_DM->setCurrentWidget(form.Form_MOXA_DefragMode->JSP_MOXA_DM_SelDMMode);
    Save(form.Form_MOXA_DefragMode, "dialog_mode_second_page");
    form.Form_MOXA_DefragMode->hide();
    // The folders of an installed copy, as main() hands them over.
    vornel::common::ProgramPaths installed;
    installed.portable = false;
    installed.dataFolder = "/home/user/.local/share/vornel";
    installed.settingsFolder = "/home/user/.config/vornel";
    installed.lockFolder = "/run/user/1000";
    form.Form_MOXA_About->ShowFolders(QString::fromStdString(vornel::common::DescribeProgramPaths(installed)));
    form.Form_MOXA_About->show();
    Save(form.Form_MOXA_About, "dialog_about");
    form.Form_MOXA_About->hide();
    form.Form_MOXA_Settings->show();
    Save(form.Form_MOXA_Settings, "dialog_settings");
    form.Form_MOXA_Settings->hide();
    // The standard dialogs in the program's frame: a message box and the add-files dialog.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Velmora Defragmenter"),
                    QStringLiteral("你确定要碎片整理后关机吗？"), QMessageBox::Yes | QMessageBox::No, &form);
    FrameStandardDialog(&box);
    box.show();
    Save(&box, "dialog_message_box");
    box.hide();
    VolumeBrowseDialog browse(VolumeBrowseDialog::Choose::Files, &form);
    browse.show();
    Save(&browse, "dialog_add_files");
    browse.hide();

    // The status page is shown before any pass, so this picture has no results in it.
    form.ShowStep(2);
    Save(&form, "2_status_before_first_pass");

    bool summarySaved = false;
    // Answers each modal window that opens during the pass. The summary dialog is saved, flagged
    // in summarySaved and closed with its OK button. Any other modal window gets its two named
    // buttons clicked in turn.
    app_test::ModalAnswerer answer([&](QWidget* window) {
      if (qobject_cast<TForm_MOXA_SDR*>(window) != nullptr) {
        Save(window, "dialog_summary");
        summarySaved = true;
        Click(window, "JvImageBn_MOXA_SDR_OK");
        return;
      }
      Click(window, "JvImage_MOXA_DM");
      Click(window, "JvImageBn_MOXA_FastDM");
    });
    form.ShowStep(1);
    Click(&form, "JvImageBn_MOXA_StartDefrag");
    // Waits up to 60 seconds until Mid is no longer Busy and the worker, if there is one, has
    // Ended; only then are the summary flag and the final status checked.
    QTRY_VERIFY_WITH_TIMEOUT(!form.Mid().Busy && (!form.Worker() || form.Worker()->Ended()), 60000);
    QVERIFY(summarySaved);
    Save(&form, "2_status_after_pass");
    // The summary of a stopped pass whose power-off the system refused, shown (not modally) as above.
    form.Form_MOXA_SDR->SetEnding(true,
                                  QStringLiteral("未能关闭计算机：系统拒绝了关机请求，当前用户可能没有关机的权限。"));
    form.Form_MOXA_SDR->show();
    Save(form.Form_MOXA_SDR, "dialog_summary_stopped_power_off_refused");
    form.Form_MOXA_SDR->hide();
    // The report tabs are saved after the pass, so they hold the pass's files.
    SaveDefragReportTabs(form);
    app_test::ResetEngineAndDrives();
  }

  // The analysis report after an analysis-only pass: its list of fragmented files, then one
  // file's fragment chart.
  void AnalysisReportPage() {
    app_test::ResetEngineAndDrives();
    app_test::MountFragmentedVolume("C:", 140, 400);
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    {
      app_test::ModalAnswerer answer([](QWidget* window) { Click(window, "JvImage_MOXA_DM_Analyze"); });
      form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->setCheckState(0, Qt::Checked);
      Click(&form, "JvImageBn_MOXA_StartDefrag");
      QTRY_VERIFY_WITH_TIMEOUT(!form.Mid().Busy && (!form.Worker() || form.Worker()->Ended()), 60000);
      // Delivers the queued events, so the report list is filled before it is counted.
      QCoreApplication::sendPostedEvents();
    }
    // After this analysis-only pass the list holds exactly 100 fragmented files.
    QCOMPARE(app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL->topLevelItemCount(), 100);
    Save(&form, "3_analysis_report_list");
    // The fourth entry is made current, then the double-click handler is called directly, so that
    // file's fragment chart is drawn for the next picture.
    app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL->setCurrentItem(
        app_test::AnalysisReportOf(form).ListView_MOXA_Analyzed_FL->topLevelItem(3));
    app_test::AnalysisReportOf(form).AnalysedListDoubleClicked();
    Save(&form, "3_analysis_report_chart");
    app_test::ResetEngineAndDrives();
  }

 private:
  // The defragmentation report's four tabs, the folder tree with a file's charts drawn.
  static void SaveDefragReportTabs(TForm_MOXA& form) {
    form.ShowReport();
    Save(&form, "3_report_combined_files");
    app_test::DefragReportOf(form).PageControl_MOXA_Report->setCurrentWidget(
        app_test::DefragReportOf(form).TabSheet_MOXA_OFL);
    Save(&form, "3_report_moved_files");
    app_test::DefragReportOf(form).PageControl_MOXA_Report->setCurrentWidget(
        app_test::DefragReportOf(form).TabSheet_MOXA_FS);
    QTreeWidgetItem* node = app_test::DefragReportOf(form).TreeView_MOXA_DF->topLevelItem(0);
    // Goes down through first children, expanding each one, until it reaches a node with the file
    // image. If a chain ends before any file, node becomes null and the check below fails.
    while (node != nullptr && treefiles::ImageOf(node) != TreeImageList::kFile) {
      node->setExpanded(true);
      node = node->child(0);
    }
    QVERIFY(node != nullptr);
    app_test::DefragReportOf(form).TreeView_MOXA_DF->setCurrentItem(node);
    app_test::DefragReportOf(form).ReportTreeClicked(node);
    Save(&form, "3_report_folder_tree");
    app_test::DefragReportOf(form).PageControl_MOXA_Report->setCurrentWidget(
        app_test::DefragReportOf(form).TabSheet_MOXA_DFS);
    Save(&form, "3_report_history");
  }

  static void Save(QWidget* widget, const char* name) {
    // adjustSize and processEvents let the layout and pending paints settle before the grab.
    widget->adjustSize();
    QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    const QString path =
        QDir(QStringLiteral(PRO_MOXA_TEST_OUTPUT_DIR)).filePath(QStringLiteral("%1.png").arg(QLatin1String(name)));
    // The old file is removed first, so the exists check proves this run wrote it.
    QFile::remove(path);
    QVERIFY(image.save(path));
    QVERIFY(QFile::exists(path));
    QSet<QRgb> colours;
    // Every third pixel in each direction is sampled, so a 300×300 image gives 100×100 samples.
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    // More than eight distinct colours counts as not blank. The screenshot's name is the failure
    // message.
    QVERIFY2(colours.size() > 8, name);  // not blank
  }
};

QTEST_MAIN(ScreenshotsTest)
#include "tst_Screenshots.moc"
