// The texts of the status and selection pages: the timer's estimate and large-file hint, the
// progress bar's arithmetic, the size texts, the drive information line, duplicate paths in the
// files list.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include "AppTestSupport.h"
#include "common/SizeText.h"
#include "dialogs/Unit_MOXA_Form_About.h"
#include "dialogs/Unit_MOXA_Form_DefragMode.h"
#include "dialogs/Unit_MOXA_Form_Settings.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "pages/TListView_Fileslist.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/ImageButton.h"
#include "window/Unit_MOXA_Form.h"

namespace {

// The elapsed label reads as this prefix, the time, one space, and then the remaining-time
// estimate, the large-file hint or nothing.
const QString kElapsed = QStringLiteral("已用时间:     ");
// The hint carries 15 trailing spaces, so the endsWith checks below must include that padding to
// match.
const QString kHint = QStringLiteral("正在整理体积较大的文件，请耐心等候。") + QString(15, QLatin1Char(' '));

// Every text a window shows: titles, labels, buttons and their tips, group and tab titles.
QStringList ShownTexts(QWidget* window) {
  // The window title comes first; then each descendant widget's tooltip is added, empty ones
  // included, which is harmless because an empty text holds no English words.
  QStringList texts{window->windowTitle()};
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    texts << widget->toolTip();
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    }
  }
  return texts;
}

// The English words a text holds besides the program's name and units (markup left out).
QStringList EnglishWords(QString text) {
  // Markup is stripped first so tag and attribute names such as those of rich-text labels are not
  // counted as English.
  text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  // Matching is exact and case-sensitive: the program's name, the MEMORY drive type shown in the
  // volume row, and the Byte unit of the size texts.
  static const QStringList kAllowed = {QStringLiteral("Velmora"), QStringLiteral("Defragmenter"),
                                       QStringLiteral("MEMORY"), QStringLiteral("Byte")};
  QStringList words;
  // Only runs of three or more Latin letters count, so "GB", "KB", "MB" and drive letters such as
  // "E:" pass; "465.76 GB" yields nothing, and "1023 Byte" yields only the allowed "Byte".
  for (const auto& match : QRegularExpression(QStringLiteral("[A-Za-z]{3,}")).globalMatch(text)) {
    if (!kAllowed.contains(match.captured())) words << match.captured();
  }
  return words;
}

}  // namespace

class StatusTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void ElapsedTextBeforeAnyMove() {
    TForm_MOXA form;
    // The clock starts at 0 and ticks pass milliseconds, so 3723000 reads as 3723 s = 1 h, 2 min,
    // 3 s.
    form.StartElapsedClock(0);
    form.ShowScanFile(QStringLiteral("Analyzed: E:\\a"));
    // No move announcement has been shown, so the label ends after the time's trailing space with
    // neither estimate nor hint.
    form.ElapsedTimerTick(3723 * 1000);
    QCOMPARE(form.JSP_MOXA_DefragGird->Label_MOXA_ElapsedTime->text(),
             kElapsed + QStringLiteral("01 小时 , 02 分钟        03 秒      ") + QLatin1Char(' '));
    // ElapsedText keeps the time alone, without the label's prefix and the added space.
    QCOMPARE(form.Mid().ElapsedText, QStringLiteral("01 小时 , 02 分钟        03 秒      "));
  }

  void EstimateAndHint_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("estimate");
    // With 400 in all (four stages of 100), 100 done in 2 whole minutes is 50 a minute, and the
    // remaining 300 take 6 minutes.
    QTest::newRow("100 in 2 minutes: 6 minutes") << 2 << 100 << QStringLiteral("剩余时间:       6 分钟   . ");
    QTest::newRow("10 in 20 minutes: no estimate") << 20 << 10 << QString();
    // 395 left at 5 a minute is 79 minutes, shown as 1 hour and 19 minutes.
    QTest::newRow("5 in 1 minute: hours and minutes")
        << 1 << 5 << QStringLiteral("剩余时间:       1 小时 , 19 分钟   . ");
    // The mark is taken at 2 s and this tick comes 30 s later, so no whole minute has passed and
    // no estimate is shown.
    QTest::newRow("no whole minute yet") << 0 << 50 << QString();
    // At 400 nothing remains, so no estimate is shown.
    QTest::newRow("all four stages done") << 3 << 400 << QString();
  }
  void EstimateAndHint() {
    QFETCH(int, minutes);
    QFETCH(int, progress);
    QFETCH(QString, estimate);
    TForm_MOXA form;
    form.StartElapsedClock(0);
    // The stage progress: whole stages of 100, then the rest.
    for (int done = 0; done < progress; done += 100) {
      form.ApplyProgress(0, 100, 0);
      form.ApplyProgress(1, 100, static_cast<std::uint32_t>(std::min(100, progress - done)));
    }
    QCOMPARE(form.Progress().Accumulated(), progress);
    form.ShowMoveAnnouncement(QStringLiteral("Defragmentation Part 1 of 4: Combine Fragments a"));
    // The first tick after the first move takes the mark; the label moved on, so no hint.
    form.ShowScanFile(QStringLiteral("Defragmentation Part 1 of 4: Combine Fragments b"));
    form.ElapsedTimerTick(2000);
    // The 2 s mark plus the row's whole minutes plus 30 s: for 2 minutes, 152 s, shown as "00 小时 ,
    // 02 分钟 32 秒".
    const int seconds = 2 + minutes * 60 + 30;
    // The file label changes again, so this tick shows the estimate and not the hint.
    form.ShowScanFile(QStringLiteral("... c"));
    form.ElapsedTimerTick(seconds * 1000);
    QCOMPARE(form.JSP_MOXA_DefragGird->Label_MOXA_ElapsedTime->text(),
             kElapsed +
                 QStringLiteral("00 小时 , %1 分钟        %2 秒      ")
                     .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(seconds % 60, 2, 10, QLatin1Char('0')) +
                 QLatin1Char(' ') + estimate);
    // The same file label at the next tick: the hint replaces the estimate.
    form.ElapsedTimerTick((seconds + 2) * 1000);
    // The label still reads "... c" from the previous tick, so the hint replaces the estimate.
    const QString again = form.JSP_MOXA_DefragGird->Label_MOXA_ElapsedTime->text();
    QVERIFY2(again.endsWith(kHint), qPrintable(again));
    QVERIFY(!again.contains(QStringLiteral("剩余时间")));
  }

  void HintAtTheFirstTickAfterTheFirstAnnouncement() {
    TForm_MOXA form;
    form.StartElapsedClock(0);
    form.ShowMoveAnnouncement(QStringLiteral("first"));
    // Only "first" is remembered, so the scan label "first" equals it at the first tick and the
    // hint appears at once.
    form.ShowMoveAnnouncement(QStringLiteral("second"));  // only the first is remembered
    form.ShowScanFile(QStringLiteral("first"));
    form.ElapsedTimerTick(2000);
    QVERIFY(form.JSP_MOXA_DefragGird->Label_MOXA_ElapsedTime->text().endsWith(kHint));
  }

  void ProgressBarOfAShortStageIsFullAtItsItemCount() {
    TForm_MOXA form;
    form.ApplyProgress(0, 10, 0);
    // The bar's maximum follows the stage's item count, 10 here, and not a percentage.
    QCOMPARE(form.JSP_MOXA_DefragGird->PBar_MOXA_Defrag->maximum(), 10);
    form.ApplyProgress(5, 10, 50);
    // The bar stands at 10 of 10, full.
    QCOMPARE(form.JSP_MOXA_DefragGird->PBar_MOXA_Defrag->value(), 10);
    // A zero item count switches the bar to a 0 to 100 scale and fills it.
    form.ApplyProgress(0, 0, 100);  // the end of the pass
    QCOMPARE(form.JSP_MOXA_DefragGird->PBar_MOXA_Defrag->maximum(), 100);
    QCOMPARE(form.JSP_MOXA_DefragGird->PBar_MOXA_Defrag->value(), 100);
    // Accumulated keeps the 50 the stage reported; the closing report fills the bar without adding
    // to it.
    QCOMPARE(form.Progress().Accumulated(), 50);
  }

  void SizeTexts_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // 500107862016 / 1024³ = 465.76, with two decimals.
    QTest::newRow("GB") << Q_INT64_C(500107862016) << QStringLiteral("465.76 GB");
    // 1048575 bytes is 1023.999 KB, which rounds to 1,024.00 but stays in KB because it is below
    // 1048576.
    QTest::newRow("KB with separators") << Q_INT64_C(1048575) << QStringLiteral("1,024.00 KB");
    QTest::newRow("MB") << Q_INT64_C(1048576) << QStringLiteral("1.00 MB");
    // Below 1024 the count stays whole, with no decimals or separator.
    QTest::newRow("bytes") << Q_INT64_C(1023) << QStringLiteral("1023 Byte");
  }
  void SizeTexts() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The default-constructed separators give the comma between thousands that the KB row expects.
    QCOMPARE(QString::fromStdString(vornel::common::SizeText(bytes, vornel::common::DigitSeparators{})), text);
  }

  // The counters follow every 50th file during a pass; at its end they show the final values, and
  // the next start shows them from zero rather than the last pass's.
  void CountersShowTheirFinalValuesAndStartFromZero() {
    app_test::ResetEngineAndDrives();
    // 7 and 30 files, so neither counter reaches a multiple of 50 and the labels can show the
    // final values only through the end-of-pass update.
    app_test::MountFragmentedVolume("E:", 7, 30);  // 37 files: never a 50th
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The summary is closed with its OK; any other modal is taken as the mode dialog and answered
    // with the second page and a depth pass.
    app_test::ModalAnswerer answer([](QWidget* window) {
      if (window->findChild<ImageButton*>(QStringLiteral("JvImageBn_MOXA_SDR_OK")) != nullptr) {
        app_test::Click(window, "JvImageBn_MOXA_SDR_OK");
        return;
      }
      app_test::Click(window, "JvImage_MOXA_DM");
      app_test::Click(window, "JvImageBn_MOXA_DepthDM");
    });
    StatusPage* status = form.JSP_MOXA_DefragGird;
    // Each start goes back to the selection page, checks the one volume and presses start, so the
    // second pass runs like the first.
    const auto start = [&] {
      form.ShowStep(1);
      form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->setCheckState(0, Qt::Checked);
      app_test::Click(&form, "JvImageBn_MOXA_StartDefrag");
    };
    start();
    // Waits up to 60 s until the pass is no longer busy and its worker has ended or is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!form.Mid().Busy && (!form.Worker() || form.Worker()->Ended()), 60000);
    QVERIFY(form.Mid().AnalyzedCount % 50 != 0);
    QVERIFY(form.Mid().MovedCount > 1 && form.Mid().MovedCount % 50 != 0);
    QCOMPARE(status->Label_MOXA_Analyzed->text(), QStringLiteral("分析:     %1").arg(form.Mid().AnalyzedCount));
    QCOMPARE(status->Label_MOXA_MovedFilesCount->text(), QStringLiteral("已整理:       %1").arg(form.Mid().MovedCount));

    // Read before the window thread serves the new pass's first hand-over.
    start();
    // These labels are read straight after the click returns, before the event loop runs, so they
    // must already have been zeroed when the pass started.
    const QStringList atStart = {status->Label_MOXA_Scaned->text(),          status->Label_MOXA_Analyzed->text(),
                                 status->Label_MOXA_MovedFilesCount->text(), status->Label_MOXA_MovedCluster->text(),
                                 status->Label_MOXA_ToCluster->text(),       status->Label_MOXA_MovedLen->text()};
    QCOMPARE(atStart, (QStringList{QStringLiteral("已扫描:  0"), QStringLiteral("已分析:   0"),
                                   QStringLiteral("已整理:       0"), QStringLiteral("移动:  0"),
                                   QStringLiteral("到: 0"), QStringLiteral("长度:   0")}));
    // The second pass must finish before the engine is reset under it.
    QTRY_VERIFY_WITH_TIMEOUT(!form.Mid().Busy && (!form.Worker() || form.Worker()->Ended()), 60000);
    app_test::ResetEngineAndDrives();
  }

  // Every text the program adds is Chinese: the main window with a volume chosen, and each of its
  // own windows, as they stand before they are shown.
  void WindowsShowNoEnglishTheProgramAdded() {
    app_test::ResetEngineAndDrives();
    app_test::MountFragmentedVolume("F:", 2, 2);
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The four dialogs are read as constructed, before any is shown, alongside the main window.
    QWidget* windows[] = {&form, form.Form_MOXA_DefragMode, form.Form_MOXA_Settings, form.Form_MOXA_SDR,
                          form.Form_MOXA_About};
    QStringList english;
    for (QWidget* window : windows) {
      for (const QString& text : ShownTexts(window)) {
        if (!EnglishWords(text).isEmpty()) english << window->objectName() + QStringLiteral(": ") + text;
      }
    }
    // The words the pictures carry (buttons, steps, placeholders).
    const QDir pictures(QStringLiteral(":/pictures"));
    const QStringList svgs = pictures.entryList({QStringLiteral("*.svg")});
    QVERIFY(!svgs.isEmpty());
    for (const QString& name : svgs) {
      QFile file(pictures.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString svg = QString::fromUtf8(file.readAll());
      // Takes the text between a '>' and the closing text tag in each SVG, the words drawn on the
      // pictures.
      for (const auto& match : QRegularExpression(QStringLiteral(">([^<]*)</text>")).globalMatch(svg)) {
        if (!EnglishWords(match.captured(1)).isEmpty()) english << name + QStringLiteral(": ") + match.captured(1);
      }
    }
    // On failure the message lists each offending window name or picture file with the text it
    // carries.
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));
    app_test::ResetEngineAndDrives();
  }

  // What a pass tells of a volume it may not change or of moves that failed: the program's words
  // in Chinese around the library's reason.
  void RefusalAndMoveFailureMessages_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("message");
    QTest::newRow("volume that must not change")
        << true << QStringLiteral("E: 只能分析，不能进行碎片整理：the medium is read-only");
    QTest::newRow("moves the system refuses")
        << false << QStringLiteral("部分文件未能移动，这些文件保持原样。\nE: 第一次移动失败（");
  }
  void RefusalAndMoveFailureMessages() {
    QFETCH(bool, readOnly);
    QFETCH(QString, message);
    app_test::ResetEngineAndDrives();
    auto volume = app_test::MountFragmentedVolume("E:", 4, 4);
    if (readOnly) {
      volume->SetWriteRefusal("the medium is read-only");
    } else {
      // With a limit of 0, the first move already fails.
      volume->FailMovesAfter(0);
    }
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    app_test::ModalAnswerer answer([](QWidget* window) {
      if (window->findChild<ImageButton*>(QStringLiteral("JvImageBn_MOXA_SDR_OK")) != nullptr) {
        app_test::Click(window, "JvImageBn_MOXA_SDR_OK");
        return;
      }
      app_test::Click(window, "JvImage_MOXA_DM");
      app_test::Click(window, "JvImageBn_MOXA_DepthDM");
    });
    form.ShowStep(1);
    form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->setCheckState(0, Qt::Checked);
    app_test::Click(&form, "JvImageBn_MOXA_StartDefrag");
    QTRY_VERIFY_WITH_TIMEOUT(!form.Mid().Busy && (!form.Worker() || form.Worker()->Ended()), 60000);
    // Exactly one message is expected: the refusal or the failure, shown once.
    QTRY_COMPARE(answer.messages.size(), 1);
    QVERIFY2(answer.messages[0].startsWith(message), qPrintable(answer.messages[0]));
    app_test::ResetEngineAndDrives();
  }

  void VolumeRowAndDriveInformationLine() {
    app_test::ResetEngineAndDrives();
    app_test::MountFragmentedVolume("F:", 2, 2);
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 1);
    QTreeWidgetItem* row = form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0);
    QCOMPARE(row->text(0), QStringLiteral("F:\\"));
    QCOMPARE(row->text(1), QStringLiteral("MEMORY"));
    QCOMPARE(form.Mid().DriveList, QStringList{QStringLiteral("F:\\")});
    // 65536 clusters of 4 KiB: 256 MiB; the files use 4 * 2 + 2 * 2 clusters.
    QCOMPARE(form.JSP_MOXA_DefragMode->DriveInformation().size(), 1);
    const QStringList fields = form.JSP_MOXA_DefragMode->DriveInformation()[0].split(QLatin1Char('|'));
    // Seven fields joined by '|', the drive, its type and its capacity first.
    QCOMPARE(fields.size(), 7);
    QCOMPARE(fields[0], QStringLiteral("F:\\"));
    QCOMPARE(fields[1], QStringLiteral("MEMORY"));
    // 65536 clusters × 4096 bytes = 268435456, formatted by the same size text as the panel.
    QCOMPARE(fields[2], SizeText(Q_INT64_C(268435456)));
    // Whatever the split, the last two fields add up to 100.
    QCOMPARE(fields[5].toInt() + fields[6].toInt(), 100);

    // A click on the row fills the information panel and the pie.
    form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->setCurrentItem(row);
    form.JSP_MOXA_DefragMode->ShowDiskInformation(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume);
    QCOMPARE(form.JSP_MOXA_DefragMode->JPL_MOXA_DINFO->currentWidget(), form.JSP_MOXA_DefragMode->JSP_MOXA_DINFO_Info);
    // The tabs in the expected text are part of the label itself.
    QCOMPARE(form.JSP_MOXA_DefragMode->Label_MOXA_DINFO_Drive->text(), QStringLiteral("磁 盘:\t\tF:\\"));
    QCOMPARE(form.JSP_MOXA_DefragMode->Label_MOXA_DINFO_CSpace->text(),
             QStringLiteral("容量:             ") + fields[2]);
    app_test::ResetEngineAndDrives();
  }

  void WindowShapeFollowsThePicture() {
    QWidget window;
    WindowBackground background(QStringLiteral("Image_MOXA_Form_BG"), QStringLiteral(":/pictures/main_background.svg"),
                                &window);
    // The background takes its size from the picture, 807 by 529.
    QCOMPARE(background.size(), QSize(807, 529));
    const QRegion shape = background.Shape();
    // The middle point and the middle of the right edge are inside the shape; the corners are cut
    // away.
    QVERIFY(shape.contains(QPoint(403, 264)));
    QVERIFY(shape.contains(QPoint(806, 264)));
    QVERIFY(!shape.contains(QPoint(0, 0)));  // the rounded corners are cut away
    QVERIFY(!shape.contains(QPoint(806, 528)));
  }

  void FilesListKeepsOneRowPerPath() {
    app_test::ResetEngineAndDrives();
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    QTreeWidget* list = form.JSP_MOXA_DefragMode->RzListView_MOXA_F_FileFolder;
    QVERIFY(form.JSP_MOXA_DefragMode->AddFilePaths(
        {QStringLiteral("C:\\Data\\a.txt"), QStringLiteral("C:\\Data\\a.txt"), QStringLiteral("C:\\DATA\\A.TXT")}));
    QVERIFY(form.JSP_MOXA_DefragMode->AddFolderPath(QStringLiteral("C:\\Data")));
    // "C:\Data" and "C:\Data\" become one row, stored with the trailing backslash and named
    // "Data\".
    QVERIFY(form.JSP_MOXA_DefragMode->AddFolderPath(QStringLiteral("C:\\Data\\")));
    QVERIFY(form.JSP_MOXA_DefragMode->AddFolderPath(QStringLiteral("D:\\")));
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("a.txt"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("C:\\DATA\\A.TXT"));
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("Data\\"));
    QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("C:\\Data\\"));
    QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("D:\\"));
    QCOMPARE(list->topLevelItem(3)->checkState(0), Qt::Checked);
    // While a pass runs nothing is added or removed.
    form.Mid().Busy = true;
    // While busy, adding reports false and removing leaves the four rows in place.
    QVERIFY(!form.JSP_MOXA_DefragMode->AddFilePaths({QStringLiteral("C:\\b.txt")}));
    form.JSP_MOXA_DefragMode->RemoveAllFiles();
    QCOMPARE(list->topLevelItemCount(), 4);
    form.Mid().Busy = false;
  }

  // The drive queries would read volumes the pass is changing from the window thread.
  void RefreshingDrivesWaitsForThePass() {
    app_test::ResetEngineAndDrives();
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    // No volume was mounted when the form was built, so the list starts empty.
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 0);
    app_test::MountFragmentedVolume("E:", 1, 1);
    form.Mid().Busy = true;
    form.JSP_MOXA_DefragMode->RefreshDrives();
    form.JSP_MOXA_DefragMode->RefreshDrivesOnFilesPage();
    // Both refreshes did nothing while busy, even though E: is now mounted.
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 0);
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_F_Volume->topLevelItemCount(), 0);
    form.Mid().Busy = false;
    form.JSP_MOXA_DefragMode->RefreshDrives();
    // Once not busy, a refresh lists the mounted volume.
    QCOMPARE(form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(), 1);
    // Unmounts E: so that later tests start without drives.
    vornel::Drives().UnmountAll();
  }
};

QTEST_MAIN(StatusTextsTest)
#include "tst_StatusTexts.moc"
