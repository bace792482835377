// The main window over its life as a window manager drives it: shown again after minimising,
// the drives refreshed during a pass, questions about a pass that ends while they are open, the
// stop button's place and state, and where the keyboard is at start-up.
#include <QShowEvent>
#include <QTest>

#include "AppTestSupport.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "window/Unit_MOXA_Form.h"

using app_test::Click;
using app_test::ModalAnswerer;
using app_test::PassGate;

namespace {

// The ways a window is shown again.
enum class ShowAgain { HideAndShow, MinimiseAndRestore, ShowEventOnly };

void Reshow(QWidget* window, ShowAgain how) {
  switch (how) {
    case ShowAgain::HideAndShow:
      window->hide();
      window->show();
      break;
    case ShowAgain::MinimiseAndRestore:
      window->showMinimized();
      window->showNormal();
      break;
    case ShowAgain::ShowEventOnly: {
      // What the window system sends on a restore, whether or not the window was hidden.
      QShowEvent event;
      QApplication::sendEvent(window, &event);
      break;
    }
  }
}

void AddShowAgainRows() {
  QTest::addColumn<ShowAgain>("how");
  QTest::newRow("hidden and shown") << ShowAgain::HideAndShow;
  QTest::newRow("minimised and restored") << ShowAgain::MinimiseAndRestore;
  QTest::newRow("show event on restore") << ShowAgain::ShowEventOnly;
}

// Depth pass from the mode dialog; the summary closed with its OK button.
void ChooseDepthThenCloseSummary(QWidget* window) {
  if (qobject_cast<TForm_MOXA_SDR*>(window) != nullptr) {
    Click(window, "JvImageBn_MOXA_SDR_OK");
    return;
  }
  Click(window, "JvImage_MOXA_DM");
  Click(window, "JvImageBn_MOXA_DepthDM");
}

}  // namespace

Q_DECLARE_METATYPE(ShowAgain)

class WindowLifecycleTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    app_test::ResetEngineAndDrives();
    app_test::MountFragmentedVolume("E:", 20, 20);
    app_test::MountFragmentedVolume("F:", 2, 2);
    QVERIFY(folder_.isValid());
  }
  void cleanup() { app_test::ResetEngineAndDrives(); }

  void ShownAgainListsEachVolumeOnce_data() { AddShowAgainRows(); }
  void ShownAgainListsEachVolumeOnce() {
    QFETCH(ShowAgain, how);
    TForm_MOXA form(QZ_Exp::Real(), folder_.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 2);
    form.ShowStep(3);
    for (int i = 0; i < 3; ++i) Reshow(&form, how);
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 2);
    QCOMPARE(form.JSP_MOXA_DefragMode->DriveInformation().size(), 2);
    QCOMPARE(form.Mid().DriveList.size(), 2);
    QCOMPARE(form.JPL_MOXA->currentWidget(), form.JSP_MOXA_DefragReport);  // the user's page stays
  }

  // The program's selection rules leave a volume at A: out of its list (vornel lists it).
  void AVolumeAtAIsNotListed() {
    app_test::MountFragmentedVolume("A:", 1, 1);
    TForm_MOXA form(QZ_Exp::Real(), folder_.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 2);
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->text(0), QStringLiteral("E:\\"));
    QCOMPARE(form.Mid().DriveList, QStringList({QStringLiteral("E:\\"), QStringLiteral("F:\\")}));
  }

  // During a pass the drive queries would read the volumes the pass changes, from the window thread.
  void ShownAgainDuringAPassNeitherQueriesNorJumps_data() { AddShowAgainRows(); }
  void ShownAgainDuringAPassNeitherQueriesNorJumps() {
    QFETCH(ShowAgain, how);
    TForm_MOXA form(QZ_Exp::Real(), folder_.path());
    PassGate gate;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ModalAnswerer answer(ChooseDepthThenCloseSummary);
    StartOnVolume(form, 0);
    QTRY_VERIFY(gate.Reached());
    QVERIFY(form.Mid().Busy);
    // A volume mounted meanwhile would show up if the drives were queried again.
    app_test::MountFragmentedVolume("G:", 1, 1);
    Reshow(&form, how);
    QCOMPARE(form.JPL_MOXA->currentWidget(), form.JSP_MOXA_DefragGird);
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 2);
    QCOMPARE(form.JSP_MOXA_DefragMode->DriveInformation().size(), 2);
    gate.Open();
    form.WaitForPass();
    QTRY_VERIFY(!form.Mid().Busy);
  }

  // The refresh buttons keep working during a pass: the window does not query the drives itself
  // (the pass drives the library), its worker reads them between two steps and hands them over.
  void RefreshDuringAPassIsAnsweredByThePass_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("filesPage");
    QTest::newRow("volume page") << QStringLiteral("JvImageBn_MOXA_RefreshDrives") << false;
    QTest::newRow("files page") << QStringLiteral("JvImageBn_MOXA_VF_RefreshDrives") << true;
  }
  void RefreshDuringAPassIsAnsweredByThePass() {
    QFETCH(QString, button);
    QFETCH(bool, filesPage);
    TForm_MOXA form(QZ_Exp::Real(), folder_.path());
    PassGate gate;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    SelectionPage* selection = form.JSP_MOXA_DefragMode;
    ModalAnswerer answer(ChooseDepthThenCloseSummary);
    StartOnVolume(form, 0);
    QTRY_VERIFY(gate.Reached());
    app_test::MountFragmentedVolume("G:", 1, 1);
    Click(selection, button.toLatin1().constData());
    // Held at its pause, the worker has not answered yet, and the window has not asked the drives.
    QCOMPARE(selection->RzListView_MOXA_Volume->topLevelItemCount(), 2);
    gate.Open();
    form.WaitForPass();
    QTRY_VERIFY(!form.Mid().Busy);
    QCOMPARE(selection->RzListView_MOXA_Volume->topLevelItemCount(), 3);
    QCOMPARE(selection->DriveInformation().size(), 3);
    QCOMPARE(form.Mid().DriveList.size(), 3);
    if (filesPage) QCOMPARE(selection->RzListView_MOXA_F_Volume->topLevelItemCount(), 3);
  }

  // A question about the pass that is still open when the pass ends is answered No by the end:
  // it neither stays open under the summary nor stops the idle library when answered later.
  void QuestionOpenAtThePassEndIsAnsweredNo_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::newRow("stop") << QStringLiteral("JvImageBn_MOXA_StopDefrag")
                          << QStringLiteral("程序正进行磁盘卷碎片整理。确定要退出吗？") + QString(26, QLatin1Char(' '));
    QTest::newRow("close") << QStringLiteral("JvImageBn_MOXA_Form_Close")
                           << QStringLiteral("程序正进行磁盘卷碎片整理。确定要退出Velmora Defragmenter吗？") +
                                  QString(25, QLatin1Char(' '));
  }
  void QuestionOpenAtThePassEndIsAnsweredNo() {
    QFETCH(QString, button);
    QFETCH(QString, question);
    TForm_MOXA form(QZ_Exp::Real(), folder_.path());
    PassGate gate;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool summaryShown = false;
    bool questionOpenUnderSummary = false;
    QStringList questions;
    // Answers the mode dialog and the summary; the question about the pass is left open while the
    // pass runs to its end, and a question that outlives the pass is answered Yes afterwards, as
    // a user coming back to it would.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (questions.isEmpty()) {
          questions << box->text();
          gate.Open();
        } else if (summaryShown) {
          box->button(QMessageBox::Yes)->click();
        }
      } else if (qobject_cast<TForm_MOXA_SDR*>(modal) != nullptr) {
        summaryShown = true;
        for (QMessageBox* box : form.findChildren<QMessageBox*>()) questionOpenUnderSummary |= box->isVisible();
        Click(modal, "JvImageBn_MOXA_SDR_OK");
      } else {
        ChooseDepthThenCloseSummary(modal);
      }
    });
    poll.start(5);
    StartOnVolume(form, 0);
    QTRY_VERIFY(gate.Reached());
    Click(&form, qPrintable(button));
    QTRY_VERIFY(!form.Mid().Busy);

    QCOMPARE(questions, QStringList{question});
    QVERIFY(summaryShown);
    QVERIFY(!questionOpenUnderSummary);
    QVERIFY(!vornel::Engine().StopRequested());
    QVERIFY(form.isVisible());  // the close question's No keeps the window

    // After the pass the window closes without a question.
    Click(&form, "JvImageBn_MOXA_Form_Close");
    QVERIFY(!form.isVisible());
    QCOMPARE(questions.size(), 1);
  }

  void StopButtonBesideTheProgressBarAndOnlyActiveDuringAPass() {
    TForm_MOXA form(QZ_Exp::Real(), folder_.path());
    PassGate gate;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ImageButton* stop = form.JSP_MOXA_DefragGird->JvImageBn_MOXA_StopDefrag;
    QCOMPARE(stop->parentWidget(), form.JSP_MOXA_DefragGird->PBar_MOXA_Defrag->parentWidget());
    QVERIFY2(!stop->geometry().intersects(form.JSP_MOXA_DefragGird->PBar_MOXA_Defrag->geometry()),
             qPrintable(QStringLiteral("stop %1,%2 %3x%4 over the bar ending at y %5")
                            .arg(stop->x())
                            .arg(stop->y())
                            .arg(stop->width())
                            .arg(stop->height())
                            .arg(form.JSP_MOXA_DefragGird->PBar_MOXA_Defrag->geometry().bottom())));
    QVERIFY(QRect(QPoint(0, 0), form.JPL_MOXA->size()).contains(stop->geometry()));

    QVERIFY(!stop->isEnabled());
    ModalAnswerer answer(ChooseDepthThenCloseSummary);
    StartOnVolume(form, 0);
    QTRY_VERIFY(gate.Reached());
    QVERIFY(stop->isEnabled());
    gate.Open();
    QTRY_VERIFY(!form.Mid().Busy);
    QVERIFY(!stop->isEnabled());
  }

  void NoListHoldsTheKeyboardAtStartUp() {
    TForm_MOXA form(QZ_Exp::Real(), folder_.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY2(!form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->hasFocus(),
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()));
    QVERIFY(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->currentItem() == nullptr);
  }

 private:
  static void StartOnVolume(TForm_MOXA& form, int row) {
    form.ShowStep(1);
    form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(row)->setCheckState(0, Qt::Checked);
    Click(&form, "JvImageBn_MOXA_StartDefrag");
  }

  QTemporaryDir folder_;
};

QTEST_MAIN(WindowLifecycleTest)
#include "tst_WindowLifecycle.moc"
