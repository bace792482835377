// The dialogs as the user closes and reads them: the mode and summary dialogs closed other than by
// their buttons, and the standard message boxes and browse dialogs in the program's language and
// frame.
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "dialogs/Unit_MOXA_Form_DefragMode.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "dialogs/VolumeBrowseDialog.h"
#include "system/ProgramDrives.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"
#include "window/Unit_MOXA_Form.h"

using app_test::Click;

namespace {

// The ways a dialog is closed other than by its buttons.
enum class CloseBy { Escape, WindowManager };

void CloseOtherwise(QWidget* dialog, CloseBy how) {
  if (how == CloseBy::Escape) {
    QTest::keyClick(dialog, Qt::Key_Escape);
  } else {
    dialog->close();  // the window manager's close arrives as the same close event
  }
}

// Runs `dialog` modally; `act` acts on it once it is shown. Returns the modal result.
int RunModal(QDialog* dialog, const std::function<void(QDialog*)>& act) {
  QTimer::singleShot(0, dialog, [dialog, act] { act(dialog); });
  return dialog->exec();
}

// The standard buttons' words without their keyboard mnemonic ("是(&Y)" reads 是); a button that
// still shows the toolkit's icon is marked "+icon", which the program's flat buttons never show.
QStringList ButtonWords(const QList<QAbstractButton*>& buttons) {
  QStringList words;
  for (QAbstractButton* button : buttons) {
    QString text = button->text();
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    words << (button->icon().isNull() ? text : text + QStringLiteral("+icon"));
  }
  return words;
}

}  // namespace

Q_DECLARE_METATYPE(CloseBy)

// A message as long as the settings window's failures, which the box wraps.
QString LongMessage() {
  return QStringLiteral(
      "未能设置计划的碎片整理，程序不会在所选时间启动。\n本会话的任务计划程序没有运行。"
      "请登录到桌面会话（任务计划程序随之启动）后，再打开设置并点击确定。");
}

class StandardDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    window_style::ApplyProgramStyle(*qApp);
    QVERIFY2(window_style::LoadToolkitTranslation(*qApp),
             qPrintable(QStringLiteral("Qt's Chinese translation qtbase_zh_CN.qm is missing from %1: install Debian's "
                                       "qt6-translations-l10n")
                            .arg(QLibraryInfo::path(QLibraryInfo::TranslationsPath))));
  }
  void init() { app_test::ResetEngineAndDrives(); }
  void cleanup() { app_test::ResetEngineAndDrives(); }

  void ClosingTheModeDialogOtherwiseCancels_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::addColumn<QString>("earlierChoice");
    QTest::newRow("Escape after a depth pass") << CloseBy::Escape << QStringLiteral("JvImageBn_MOXA_DepthDM");
    QTest::newRow("Escape after an analysis") << CloseBy::Escape << QStringLiteral("JvImage_MOXA_DM_Analyze");
    QTest::newRow("window manager after a depth pass")
        << CloseBy::WindowManager << QStringLiteral("JvImageBn_MOXA_DepthDM");
    QTest::newRow("Escape on the second page") << CloseBy::Escape << QString();
  }
  void ClosingTheModeDialogOtherwiseCancels() {
    QFETCH(CloseBy, how);
    QFETCH(QString, earlierChoice);
    QWidget parent;
    TForm_MOXA_DefragMode dialog(&parent);
    if (!earlierChoice.isEmpty()) {
      const int chosen = RunModal(&dialog, [&](QDialog* d) {
        if (earlierChoice != QStringLiteral("JvImage_MOXA_DM_Analyze")) Click(d, "JvImage_MOXA_DM");
        Click(d, qPrintable(earlierChoice));
      });
      QVERIFY(chosen != TForm_MOXA_DefragMode::kCodeCancel);
    }
    const int result = RunModal(&dialog, [how](QDialog* d) {
      Click(d, "JvImage_MOXA_DM");  // on the second page, as after choosing to defragment
      CloseOtherwise(d, how);
    });
    QCOMPARE(result, TForm_MOXA_DefragMode::kCodeCancel);
    QCOMPARE(dialog.ChosenCode(), TForm_MOXA_DefragMode::kCodeCancel);
  }

  void ClosingTheSummaryOtherwiseOnlyCloses_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("Escape") << CloseBy::Escape;
    QTest::newRow("window manager") << CloseBy::WindowManager;
  }
  void ClosingTheSummaryOtherwiseOnlyCloses() {
    QFETCH(CloseBy, how);
    QWidget parent;
    TForm_MOXA_SDR dialog(QZ_Exp::Real(), &parent);
    // The report button last time; closing otherwise now must not open the report again.
    QCOMPARE(RunModal(&dialog, [](QDialog* d) { Click(d, "JvImageBn_MOXA_SDR_ViewDefragReport"); }),
             TForm_MOXA_SDR::kCodeViewReport);
    QCOMPARE(RunModal(&dialog, [how](QDialog* d) { CloseOtherwise(d, how); }), TForm_MOXA_SDR::kCodeOk);
  }

  // The window's message boxes: Chinese standard buttons, the program's borderless frame and font.
  void MessageBoxesSpeakChineseInTheProgramsFrame() {
    app_test::MountFragmentedVolume("E:", 1, 1);
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    struct Seen {
      QStringList words;
      bool frameless = false;
      QString family;
      QString text;
      QString header;         // the title on the program's header, with its close button
      bool iconShown = true;  // the toolkit's bitmap icon
    };
    QList<Seen> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      auto* title = box->findChild<QLabel*>(QStringLiteral("DialogHeaderTitle"));
      auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
      const bool hasClose = box->findChild<ImageButton*>(QStringLiteral("DialogHeaderClose")) != nullptr;
      seen << Seen{ButtonWords(box->buttons()),
                   box->windowFlags().testFlag(Qt::FramelessWindowHint),
                   box->font().family(),
                   box->text(),
                   title != nullptr && title->isVisible() && hasClose ? title->text() : QString(),
                   icon != nullptr && icon->isVisible()};
      // The hint closed with OK; the question with the header's close button, which answers No, so
      // the window stays.
      if (box->standardButtons().testFlag(QMessageBox::No)) {
        Click(box, "DialogHeaderClose");
      } else {
        box->button(QMessageBox::Ok)->click();
      }
    });
    poll.start(5);

    form.StartDefrag();      // nothing checked: the hint with its OK button
    form.Mid().Busy = true;  // a pass running: the close button asks first
    Click(&form, "JvImageBn_MOXA_Form_Close");
    form.Mid().Busy = false;
    poll.stop();

    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].text.startsWith(QStringLiteral("提示：请先选择")));
    QCOMPARE(seen[0].words, QStringList{QStringLiteral("确定")});
    QVERIFY(seen[1].text.startsWith(QStringLiteral("程序正进行磁盘卷碎片整理。")));
    QCOMPARE(QSet<QString>(seen[1].words.begin(), seen[1].words.end()),
             (QSet<QString>{QStringLiteral("是"), QStringLiteral("否")}));
    for (const Seen& box : seen) {
      QVERIFY(box.frameless);
      QCOMPARE(box.family, QString::fromLatin1(window_style::kFontFamily));
      QCOMPARE(box.header, QStringLiteral("Velmora Defragmenter"));
      QVERIFY(!box.iconShown);
    }
    QVERIFY(form.isVisible());
  }

  // Every dialog opens over the middle of the main window, wherever it was shown last (it is
  // first put in the screen's corner, where a window manager once left it).
  void DialogsOpenCentredOnTheMainWindow_data() {
    QTest::addColumn<QString>("dialog");
    for (const char* name : {"Form_MOXA_DefragMode", "Form_MOXA_Settings", "Form_MOXA_SDR", "Form_MOXA_About",
                             "message box", "long message box"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void DialogsOpenCentredOnTheMainWindow() {
    QFETCH(QString, dialog);
    app_test::MountFragmentedVolume("E:", 1, 1);
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.move(240, 130);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPoint centre;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (modal == nullptr || !modal->isVisible()) return;
      centre = modal->frameGeometry().center();
      modal->move(0, 0);  // left in the corner: the next showing must still be centred
      modal->reject();
    });
    poll.start(5);
    for (int showing = 0; showing < 2; ++showing) {
      centre = {};
      if (dialog == QStringLiteral("message box")) {
        form.StartDefrag();  // nothing checked: the hint
      } else if (dialog == QStringLiteral("long message box")) {
        // Sized to its text as it is shown, like the settings window's failures.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora Defragmenter"), LongMessage(), QMessageBox::Ok,
                        &form);
        FrameStandardDialog(&box);
        box.exec();
      } else {
        form.findChild<QDialog*>(dialog)->exec();
      }
      QVERIFY(!centre.isNull());
      const QPoint offset = centre - form.frameGeometry().center();
      QVERIFY2(offset.manhattanLength() <= 2,
               qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
    }
  }

  // A long message wraps across the box from its left edge; no space is kept for the toolkit's
  // icon, which the program's frame leaves out.
  void LongMessagesSpanTheBox() {
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora Defragmenter"), LongMessage(), QMessageBox::Ok,
                    &owner);
    FrameStandardDialog(&box);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(text != nullptr);
    QVERIFY2(text->x() < 50, qPrintable(QStringLiteral("text at %1 of %2").arg(text->x()).arg(box.width())));
    QVERIFY(text->width() > box.width() * 3 / 4);
  }

  // An image of drives/ refused at start is not listed; the user is told which and why, once.
  void ImagesNotMountedAreNamedOnceTheWindowShows() {
    QTemporaryDir drives;
    QVERIFY(drives.isValid());
    {
      QFile notAVolume(drives.filePath(QStringLiteral("E.img")));
      QVERIFY(notAVolume.open(QIODevice::WriteOnly));
      notAVolume.write(QByteArray(64 * 1024, 'x'));
    }
    const std::vector<std::string> refusals = program_drives::MountImagesIn(drives.path());
    QCOMPARE(refusals.size(), std::size_t{1});
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.TellImagesNotMounted(refusals);

    QStringList texts;
    bool frameless = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      texts << box->text();
      frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
      box->button(QMessageBox::Ok)->click();
    });
    poll.start(5);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(texts.size(), 1);
    poll.stop();
    QVERIFY2(texts[0].startsWith(QStringLiteral("drives 文件夹中的以下磁盘映像未能加载")), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QString::fromStdString(refusals[0])), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("E: ")), qPrintable(texts[0]));
    QVERIFY(frameless);
    // Shown again (restored from minimised), the window says nothing more.
    form.hide();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    QCOMPARE(texts.size(), 1);
  }

  void AddFolderDialogSpeaksChineseInTheProgramsFrame_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::newRow("add folder") << QStringLiteral("JvImageBn_MOXA_VF_AddFolders") << QStringLiteral("添加目录");
    QTest::newRow("add files") << QStringLiteral("JvImageBn_MOXA_VF_AddFiles") << QStringLiteral("添加文件");
  }
  void AddFolderDialogSpeaksChineseInTheProgramsFrame() {
    QFETCH(QString, button);
    QFETCH(QString, caption);
    app_test::MountFragmentedVolume("E:", 1, 1);
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.JSP_MOXA_DefragMode->OpenFilesAndFoldersPage();

    QStringList words;
    bool frameless = false;
    QString shownCaption;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<VolumeBrowseDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      words = ButtonWords(buttons->buttons());
      frameless = dialog->windowFlags().testFlag(Qt::FramelessWindowHint);
      if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("Label_Browse_Caption")))
        shownCaption = label->text();
      buttons->button(QDialogButtonBox::Cancel)->click();
    });
    poll.start(5);
    Click(&form, qPrintable(button));
    poll.stop();

    QCOMPARE(QSet<QString>(words.begin(), words.end()),
             (QSet<QString>{QStringLiteral("确定"), QStringLiteral("取消")}));
    QVERIFY(frameless);
    QCOMPARE(shownCaption, caption);  // borderless: the caption stands inside
    // Cancelled: nothing added.
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_F_FileFolder->topLevelItemCount(), 0);
  }
};

QTEST_MAIN(StandardDialogsTest)
#include "tst_StandardDialogs.moc"
