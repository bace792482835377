// Real passes through the library on a memory volume, started from the start button with the
// mode dialog answered as a user would: the library calls in order, the labels at their throttles,
// the history file, the end-of-pass texts, the start handler's refusals and closing mid-pass.
#include <QFile>
#include <QTest>

#include "AppTestSupport.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "window/Unit_MOXA_Form.h"

using app_test::Click;
using app_test::ModalAnswerer;

namespace {

// Root of the single volume that init mounts as "E:". Init checks that the list shows it as its
// only row, and the library receives it in the "AddFiles E:\\" call.
const QString kVolumeRoot = QStringLiteral("E:\\");

// Joins call-list pieces in the order given, so a test writes the shared analysis prefix once and
// adds what follows it. For example, Expected({kAnalysisCalls, {"Close_Volume"}}) gives the nine
// prefix strings followed by the one closing call.
std::vector<std::string> Expected(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Library calls recorded, in this order, for every pass that gets past the mode dialog, before any
// mode-specific call. The full-log comparisons below all begin with these.
const std::vector<std::string> kAnalysisCalls = {
    "Init",         "Start_CB",        "AddFiles E:\\",    "GetWillDefragFileCount",
    "QZ_Init",      "SetGridColor_CB", "Grid_ReInit 1606", "ScanFile_Cingulum_ReInit",
    "Start_Analyze"};

// A missing file gives an empty list, so a size check on it fails cleanly instead of erroring.
// Splitting on CRLF with empty parts skipped means the trailing CRLF adds no line: 31 written
// records read back as 31 entries.
QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Writes the same eight-field record `lines` times, each ended by CRLF. If the open fails, QVERIFY
// records the failure and returns from this helper only.
void WriteHistory(const QString& path, int lines) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  for (int i = 0; i < lines; ++i) file.write("2024-01-01|10|5|1|2|E:|3|4\r\n");
}

}  // namespace

class BridgeTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test starts with fresh engine and drive state, one mounted volume and no history file.
  // The form gets the recording library and the temporary folder, and the checks confirm the
  // selection list shows only that volume.
  void init() {
    app_test::ResetEngineAndDrives();
    // Drains the calls made before the form exists, so each test's later Take() holds only its own
    // pass.
    app_test::Calls().Take();
    volume_ = app_test::MountFragmentedVolume("E:", 60, 60);
    QVERIFY(folder_.isValid());
    // The temporary folder lives for the whole run, not per test. Without this removal, a history
    // file written by an earlier test would reach the next one.
    QFile::remove(HistoryPath());
    form_ = std::make_unique<TForm_MOXA>(app_test::RecordingLibrary(), folder_.path());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QCOMPARE(form_->JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 1);
    QCOMPARE(form_->JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->text(0), kVolumeRoot);
  }

  // The form goes first, so the window and its worker are gone before the engine and drives are
  // reset under them.
  void cleanup() {
    form_.reset();
    app_test::ResetEngineAndDrives();
  }

  // Answering with the analysis button leads to the analysis calls and Close_Volume only. There is
  // no mode or defragmentation call, no history line and a disabled power-off box, and the report
  // page is shown.
  void AnalysisOnlyMakesNoDefragmentationCall() {
    ModalAnswerer answer([](QWidget* window) { Click(window, "JvImage_MOXA_DM_Analyze"); });
    StartOnCheckedVolume();
    WaitForPassEnd();
    QCOMPARE(app_test::Calls().Take(), Expected({kAnalysisCalls, {"Close_Volume"}}));
    QCOMPARE(form_->DefragMode(), vornel::common::ProgramMode::AnalyzeOnly);
    QCOMPARE(form_->JSP_MOXA_DefragGird->Label_MOXA_ScanFile->text(),
             QStringLiteral("分析完成.") + QString(10, QLatin1Char(' ')));
    QVERIFY(!form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isEnabled());
    QVERIFY(!QFile::exists(HistoryPath()));
    QCOMPARE(form_->JPL_MOXA->currentWidget(), form_->JSP_MOXA_DefragReport);
  }

  // Thirty existing history lines grow to 31 after one fast pass. Contrast
  // HistoryOf31LinesStartsOver, where 31 existing lines shrink to one.
  void FastPassLabelsEndTextsAndHistoryOf30Lines() {
    WriteHistory(HistoryPath(), 30);
    QStringList summary;
    bool busyDuringSummary = false;
    // One answerer serves both modals: the summary dialog is read and closed, and anything else is
    // taken as the mode dialog.
    ModalAnswerer answer([&](QWidget* window) {
      if (auto* dialog = qobject_cast<TForm_MOXA_SDR*>(window)) {
        // The pass is not over for a new start until its end has run completely.
        busyDuringSummary = form_->Mid().Busy;
        summary << dialog->Label_MOXA_SDR_Volumes->text() << dialog->Label_MOXA_SDR_DefragFilesNum->text()
                << dialog->Label_MOXA_SDR_TotalTime->text();
        Click(window, "JvImageBn_MOXA_SDR_OK");
        return;
      }
      // The fast button in the mode dialog is what makes the library receive "SetDefragMode 0".
      Click(window, "JvImage_MOXA_DM");
      Click(window, "JvImageBn_MOXA_FastDM");
    });
    StartOnCheckedVolume();
    WaitForPassEnd();

    // In a fast pass, the defragmentation log is read before Close_Volume and the defragmentation
    // info log after it.
    QCOMPARE(app_test::Calls().Take(),
             Expected({kAnalysisCalls,
                       {"SetDefragMode 0", "Start_Defrag", "GetDefragLog", "Close_Volume", "GetDefrag_InfoLog"}}));
    const QStringList history = ReadLines(HistoryPath());
    // 30 written plus the one line this pass appends gives 31. The new line has the same eight
    // '|'-separated fields as the seeded ones.
    QCOMPARE(history.size(), 31);
    QCOMPARE(history.last().split(QLatin1Char('|')).size(), 8);

    // Labels: followed every 50th file during the pass; its end shows the final counts, the moves
    // as done.
    TMOXA_ClassMid& mid = form_->Mid();
    // Lower bounds only, since the exact counts depend on the pass. The labels must show these
    // same final values.
    QVERIFY(mid.AnalyzedCount >= 120);
    QVERIFY(mid.MovedCount >= 1);
    QCOMPARE(form_->JSP_MOXA_DefragGird->Label_MOXA_Analyzed->text(),
             QStringLiteral("分析:     %1").arg(mid.AnalyzedCount));
    QCOMPARE(form_->JSP_MOXA_DefragGird->Label_MOXA_MovedFilesCount->text(),
             QStringLiteral("已整理:       %1").arg(mid.MovedCount));
    QCOMPARE(form_->JSP_MOXA_DefragGird->Label_MOXA_Scaned->text(),
             QStringLiteral("扫描:    120"));  // the files counted
    QVERIFY(form_->JSP_MOXA_DefragGird->Label_MOXA_MovedCluster->text().startsWith(QStringLiteral("移动:  ")));
    QVERIFY(form_->JSP_MOXA_DefragGird->Label_MOXA_ToCluster->text().startsWith(QStringLiteral("到: ")));

    // The end of the pass.
    QCOMPARE(form_->JSP_MOXA_DefragGird->Label_MOXA_ScanFile->text(),
             QStringLiteral("碎片整理完成.") + QString(13, QLatin1Char(' ')));
    QCOMPARE(form_->JSP_MOXA_DefragGird->Label_MOXA_ElapsedTime->text(),
             QStringLiteral("已用时间:") + QString(5, QLatin1Char(' ')));
    // Ending the pass resets the progress bar to zero and stops the elapsed-time timer.
    QCOMPARE(form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->value(), 0);
    QVERIFY(!form_->JSP_MOXA_DefragGird->Timer_MOXA_ElapsedTime->isActive());
    QCOMPARE(summary.size(), 3);
    // Busy was still true while the summary was open, so the summary runs inside the pass's end
    // and not after it.
    QVERIFY(busyDuringSummary);
    QVERIFY2(
        summary[0].startsWith(QStringLiteral("整理磁盘：") + QString(8, QLatin1Char(' ')) + QStringLiteral("\t\t")),
        qPrintable(summary[0]));
    QVERIFY2(summary[0].contains(QStringLiteral("E:")), qPrintable(summary[0]));
    QVERIFY2(
        summary[1].startsWith(QStringLiteral("整理碎片文件：") + QString(5, QLatin1Char(' ')) + QStringLiteral("\t\t")),
        qPrintable(summary[1]));
    QVERIFY(summary[1].endsWith(QStringLiteral(" 个文件 ")));
    QVERIFY(
        summary[2].startsWith(QStringLiteral("总时间：") + QString(3, QLatin1Char(' ')) + QStringLiteral("\t\t\t")));
    // CheckConsistency returns an empty string when the volume is consistent, and its text
    // otherwise, which becomes the failure message.
    QVERIFY2(volume_->CheckConsistency().empty(), volume_->CheckConsistency().c_str());
  }

  // With 31 history lines already present, the file is rewritten to hold only the new pass's line.
  // The depth button is what gives "SetDefragMode 1".
  void HistoryOf31LinesStartsOver() {
    WriteHistory(HistoryPath(), 31);
    // nullptr: the summary is closed without being noted anywhere.
    ModalAnswerer answer(ChooseDepthThenCloseSummary(nullptr));
    StartOnCheckedVolume();
    WaitForPassEnd();
    const auto calls = app_test::Calls().Take();
    QVERIFY(std::find(calls.begin(), calls.end(), "SetDefragMode 1") != calls.end());
    QCOMPARE(ReadLines(HistoryPath()).size(), 1);
  }

  // With no history file, the intelligent pass asks for GetAnalyze_InfoLog before setting mode 1.
  // The summary's view-report button leaves the report page current.
  void IntelligentModeHandsTheLibraryDepthWithoutHistory() {
    ModalAnswerer answer([](QWidget* window) {
      if (qobject_cast<TForm_MOXA_SDR*>(window) != nullptr) {
        Click(window, "JvImageBn_MOXA_SDR_ViewDefragReport");  // opens the report page
        return;
      }
      Click(window, "JvImage_MOXA_DM");
      Click(window, "JvImageBn_MOXA_InteDM");
    });
    StartOnCheckedVolume();
    WaitForPassEnd();
    QCOMPARE(form_->DefragMode(), vornel::common::ProgramMode::Intelligent);
    QCOMPARE(app_test::Calls().Take(), Expected({kAnalysisCalls,
                                                 {"GetAnalyze_InfoLog", "SetDefragMode 1", "Start_Defrag",
                                                  "GetDefragLog", "Close_Volume", "GetDefrag_InfoLog"}}));
    QCOMPARE(form_->JPL_MOXA->currentWidget(), form_->JSP_MOXA_DefragReport);
  }

  // Cancelling the mode dialog leaves no recorded call, no busy state and the mode page current.
  // These checks run right after the start click returns.
  void CancelledModeDialogStartsNothing() {
    ModalAnswerer answer([](QWidget* window) {
      Click(window, "JvImage_MOXA_DM");
      Click(window, "JvImageBn_MOXA_CancelDM");
    });
    StartOnCheckedVolume();
    QVERIFY(!form_->Mid().Busy);
    QVERIFY(app_test::Calls().Take().empty());
    QCOMPARE(form_->JPL_MOXA->currentWidget(), form_->JSP_MOXA_DefragMode);
  }

  // Two refusals in turn: first an empty selection, then a second start while a pass is held at
  // its gate.
  void StartHandlerRefusesEmptySelectionAndASecondPass() {
    ModalAnswerer answer([](QWidget* window) { Click(window, "JvImage_MOXA_DM_Analyze"); });
    form_->StartDefrag();  // nothing checked
    QTRY_COMPARE(answer.messages.size(), 1);
    QCOMPARE(answer.messages[0],
             QStringLiteral("提示：请先选择你想要进行碎片整理的磁盘卷。") + QString(15, QLatin1Char(' ')));
    QVERIFY(!form_->Mid().Busy);

    // The gate keeps the pass from ending until it is opened, so the second start is tried while
    // Busy is certainly true.
    app_test::PassGate gate;
    StartOnCheckedVolume();
    WaitUntilHeld(gate);
    QVERIFY(form_->Mid().Busy);
    // Switching to the mode page first makes the later page check meaningful: after the refused
    // start, the grid page is current again.
    form_->ShowStep(1);
    form_->StartDefrag();
    QTRY_COMPARE(answer.messages.size(), 2);
    QCOMPARE(answer.messages[1], QStringLiteral("The volumes are being defragmented."));
    QCOMPARE(form_->JPL_MOXA->currentWidget(), form_->JSP_MOXA_DefragGird);
    // Opening the gate lets the held pass finish before cleanup destroys the form.
    gate.Open();
    WaitForPassEnd();
  }

  // Stopping a pass unchecks the power-off box, yet the pass still shows its summary. With no
  // history file beforehand, it leaves exactly one history line.
  void StopUnchecksPowerOffAndThePassEndsAsUsual() {
    bool summaryShown = false;
    ModalAnswerer answer(ChooseDepthThenCloseSummary(&summaryShown));
    app_test::PassGate gate;
    StartOnCheckedVolume();
    form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->setChecked(true);
    WaitUntilHeld(gate);
    Click(form_.get(), "JvImageBn_MOXA_StopDefrag");  // the question is answered Yes
    // Counted without waiting: the question was already answered when the click returned.
    QCOMPARE(answer.messages.size(), 1);
    QCOMPARE(answer.messages[0],
             QStringLiteral("程序正进行磁盘卷碎片整理。确定要退出吗？") + QString(26, QLatin1Char(' ')));
    QVERIFY(!form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked());
    WaitForPassEnd();
    // The stopped pass still runs its remaining steps and ends through the usual end.
    QCOMPARE(app_test::Calls().Take(),
             Expected({kAnalysisCalls,
                       {"SetDefragMode 1", "Start_Defrag", "GetDefragLog", "Close_Volume", "GetDefrag_InfoLog"}}));
    QVERIFY(summaryShown);
    QCOMPARE(ReadLines(HistoryPath()).size(), 1);
  }

  // Closing mid-pass leaves no busy state and no summary, requests a stop from the engine and
  // keeps the volume consistent.
  void ClosingDuringAPassStopsItAndWaitsForTheWorker() {
    bool summaryShown = false;
    ModalAnswerer answer(ChooseDepthThenCloseSummary(&summaryShown));
    app_test::PassGate gate;
    StartOnCheckedVolume();
    WaitUntilHeld(gate);
    // A QPointer becomes null if the worker object is deleted, so the check after close accepts
    // either a deleted or an ended worker.
    QPointer<Thread_Korvalis> worker = form_->Worker();
    QVERIFY(worker);
    form_->close();
    QVERIFY(!worker || worker->Ended());
    QVERIFY(!form_->Mid().Busy);
    QVERIFY(!summaryShown);
    QVERIFY(vornel::Engine().StopRequested());
    QVERIFY2(volume_->CheckConsistency().empty(), volume_->CheckConsistency().c_str());
    form_.reset();  // frees what the worker used; it has ended
  }

 private:
  // History file inside the shared temporary folder; init deletes it before each test.
  QString HistoryPath() const { return folder_.filePath(QStringLiteral("VLD_INFO.data")); }

  // Page 1 holds the volume list. Checking its first row and clicking start opens the mode dialog,
  // which the ModalAnswerer in scope then answers.
  void StartOnCheckedVolume() {
    form_->ShowStep(1);
    form_->JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Click(form_.get(), "JvImageBn_MOXA_StartDefrag");
  }

  // Answers the mode dialog with the depth pass and closes the summary at the end (noting it
  // in *summaryShown when given).
  static std::function<void(QWidget*)> ChooseDepthThenCloseSummary(bool* summaryShown) {
    // The pointer is captured by value. The bool it points to must outlive the answerer, as the
    // locals in the calling tests do.
    return [summaryShown](QWidget* window) {
      if (qobject_cast<TForm_MOXA_SDR*>(window) != nullptr) {
        if (summaryShown) *summaryShown = true;
        Click(window, "JvImageBn_MOXA_SDR_OK");
        return;
      }
      Click(window, "JvImage_MOXA_DM");
      Click(window, "JvImageBn_MOXA_DepthDM");
    };
  }

  // A pass has ended when Busy is false and the worker is either absent or ended. The wait gives
  // up after 60000 ms.
  void WaitForPassEnd() {
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Mid().Busy && (!form_->Worker() || form_->Worker()->Ended()), 60000);
  }

  // The pass is under way and cannot end before the gate opens; the window thread keeps serving
  // the worker's hand-overs while it waits.
  static void WaitUntilHeld(const app_test::PassGate& gate) { QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000); }

  QTemporaryDir folder_;
  // Kept so tests can check the volume's consistency after the pass has moved files.
  std::shared_ptr<vornel::MemoryVolume> volume_;
  // Held by pointer so cleanup, and the close test, can destroy the window at a chosen moment.
  std::unique_ptr<TForm_MOXA> form_;
};

QTEST_MAIN(BridgeTest)
#include "tst_Thread_Korvalis_Bridge.moc"
