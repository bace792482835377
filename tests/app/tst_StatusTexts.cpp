// The texts of the status and selection pages: the timer's estimate and large-file hint, the
// progress bar's arithmetic, the size texts, the drive information line, duplicate paths in the
// files list.
#include <QTest>

#include "AppTestSupport.h"
#include "BorderlessWindow.h"
#include "TListView_Fileslist.h"
#include "Unit_MOXA_Form.h"
#include "Unit_MOXA_Form_TimeDisplay.h"
#include "common/SizeText.h"

namespace {

const QDateTime kStart(QDate(2024, 5, 17), QTime(10, 0, 0));
const QString kElapsed = QStringLiteral("已用时间:     ");
const QString kHint = QStringLiteral("正在整理体积较大的文件，请耐心等候。") + QString(15, QLatin1Char(' '));

QDateTime At(int seconds) { return kStart.addSecs(seconds); }

}  // namespace

class StatusTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void ElapsedTextBeforeAnyMove() {
    ElapsedTimeDisplay display;
    display.Start(kStart);
    const QString text = display.Tick(At(3723), QStringLiteral("Analyzed: E:\\a"), 0);
    QCOMPARE(text, kElapsed + QStringLiteral("01 小时 , 02 分钟        03 秒      ") + QLatin1Char(' '));
    QVERIFY(display.MarkTime().isNull());
  }

  void EstimateAndHint_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("estimate");
    QTest::newRow("100 in 2 minutes: 6 minutes") << 2 << 100 << QStringLiteral("剩余时间:       6 分钟   . ");
    QTest::newRow("10 in 20 minutes: no estimate") << 20 << 10 << QString();
    QTest::newRow("5 in 1 minute: hours and minutes") << 1 << 5 << QStringLiteral("剩余时间:       1 小时 , 19 分钟   . ");
    QTest::newRow("no whole minute yet") << 0 << 50 << QString();
    QTest::newRow("all four stages done") << 3 << 400 << QString();
  }
  void EstimateAndHint() {
    QFETCH(int, minutes);
    QFETCH(int, progress);
    QFETCH(QString, estimate);
    ElapsedTimeDisplay display;
    display.Start(kStart);
    display.Announce(QStringLiteral("Defragmentation Part 1 of 4: Combine Fragments a"));
    // The first tick after the first move takes the mark; the label moved on, so no hint.
    display.Tick(At(2), QStringLiteral("Defragmentation Part 1 of 4: Combine Fragments b"), 0);
    QCOMPARE(display.MarkTime(), At(2));
    const int seconds = 2 + minutes * 60 + 30;
    const QString text = display.Tick(At(seconds), QStringLiteral("... c"), progress);
    QCOMPARE(text, kElapsed + QString::fromStdString("00 小时 , ") +
                       QStringLiteral("%1 分钟        %2 秒      ")
                           .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0')) +
                       QLatin1Char(' ') + estimate);
    // The same file label at the next tick: the hint replaces the estimate.
    const QString again = display.Tick(At(seconds + 2), QStringLiteral("... c"), progress);
    QVERIFY2(again.endsWith(kHint), qPrintable(again));
    QVERIFY(!again.contains(QStringLiteral("剩余时间")));
  }

  void HintAtTheFirstTickAfterTheFirstAnnouncement() {
    ElapsedTimeDisplay display;
    display.Start(kStart);
    display.Announce(QStringLiteral("first"));
    display.Announce(QStringLiteral("second"));  // only the first is remembered
    QVERIFY(display.Tick(At(2), QStringLiteral("first"), 0).endsWith(kHint));
  }

  void ProgressBarAccumulatesIncreases() {
    StageProgress progress;
    progress.Apply(0, 10, 0);
    QCOMPARE(progress.maximum, 10);  // a stage of 10 items: full from position 10 on
    progress.Apply(5, 10, 50);
    progress.Apply(9, 10, 90);
    progress.Apply(0, 500, 0);  // next stage
    QCOMPARE(progress.maximum, 100);
    progress.Apply(250, 500, 50);
    QCOMPARE(progress.accumulated, 140);
    progress.Apply(0, 0, 100);  // the end of the pass adds nothing
    QCOMPARE(progress.accumulated, 140);
    QCOMPARE(progress.position, 100);
  }

  void SizeTexts_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("GB") << Q_INT64_C(500107862016) << QStringLiteral("465.76 GB");
    QTest::newRow("KB with separators") << Q_INT64_C(1048575) << QStringLiteral("1,024.00 KB");
    QTest::newRow("MB") << Q_INT64_C(1048576) << QStringLiteral("1.00 MB");
    QTest::newRow("bytes") << Q_INT64_C(1023) << QStringLiteral("1023 Byte");
  }
  void SizeTexts() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(vornel::common::SizeText(bytes, vornel::common::DigitSeparators{})), text);
  }

  void VolumeRowAndDriveInformationLine() {
    app_test::ResetEngineAndDrives();
    app_test::MountFragmentedVolume("F:", 2, 2);
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.RzListView_MOXA_Volume->topLevelItemCount(), 1);
    QTreeWidgetItem* row = form.RzListView_MOXA_Volume->topLevelItem(0);
    QCOMPARE(row->text(0), QStringLiteral("F:\\"));
    QCOMPARE(row->text(1), QStringLiteral("MEMORY"));
    QCOMPARE(form.Mid().DriveList, QStringList{QStringLiteral("F:\\")});
    // 65536 clusters of 4 KiB: 256 MiB; the files use 4 * 2 + 2 * 2 clusters.
    QCOMPARE(form.DriveInformation().size(), 1);
    const QStringList fields = form.DriveInformation()[0].split(QLatin1Char('|'));
    QCOMPARE(fields.size(), 7);
    QCOMPARE(fields[0], QStringLiteral("F:\\"));
    QCOMPARE(fields[1], QStringLiteral("MEMORY"));
    QCOMPARE(fields[2], SizeText(Q_INT64_C(268435456)));
    QCOMPARE(fields[5].toInt() + fields[6].toInt(), 100);

    // A click on the row fills the information panel and the pie.
    form.RzListView_MOXA_Volume->setCurrentItem(row);
    form.ShowDiskInformation(form.RzListView_MOXA_Volume);
    QCOMPARE(form.JPL_MOXA_DINFO->currentWidget(), form.JSP_MOXA_DINFO_Info);
    QCOMPARE(form.Label_MOXA_DINFO_Drive->text(), QStringLiteral("磁 盘:\t\tF:\\"));
    QCOMPARE(form.Label_MOXA_DINFO_CSpace->text(), QStringLiteral("容量:             ") + fields[2]);
    app_test::ResetEngineAndDrives();
  }

  void WindowShapeFollowsThePicture() {
    QWidget window;
    WindowBackground background(QStringLiteral("Image_MOXA_Form_BG"), QStringLiteral(":/pictures/main_background.svg"),
                                &window);
    QCOMPARE(background.size(), QSize(807, 529));
    const QRegion shape = background.Shape();
    QVERIFY(shape.contains(QPoint(403, 264)));
    QVERIFY(shape.contains(QPoint(806, 264)));
    QVERIFY(!shape.contains(QPoint(0, 0)));  // the rounded corners are cut away
    QVERIFY(!shape.contains(QPoint(806, 528)));
  }

  void FilesListKeepsOneRowPerPath() {
    app_test::ResetEngineAndDrives();
    QTemporaryDir folder;
    TForm_MOXA form(QZ_Exp::Real(), folder.path());
    QTreeWidget* list = form.RzListView_MOXA_F_FileFolder;
    QVERIFY(form.AddFilePaths({QStringLiteral("C:\\Data\\a.txt"), QStringLiteral("C:\\Data\\a.txt"),
                               QStringLiteral("C:\\DATA\\A.TXT")}));
    QVERIFY(form.AddFolderPath(QStringLiteral("C:\\Data")));
    QVERIFY(form.AddFolderPath(QStringLiteral("C:\\Data\\")));
    QVERIFY(form.AddFolderPath(QStringLiteral("D:\\")));
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("a.txt"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("C:\\DATA\\A.TXT"));
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("Data\\"));
    QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("C:\\Data\\"));
    QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("D:\\"));
    QCOMPARE(list->topLevelItem(3)->checkState(0), Qt::Checked);
    // While a pass runs nothing is added or removed.
    form.Mid().Busy = true;
    QVERIFY(!form.AddFilePaths({QStringLiteral("C:\\b.txt")}));
    form.RemoveAllFiles();
    QCOMPARE(list->topLevelItemCount(), 4);
    form.Mid().Busy = false;
  }
};

QTEST_MAIN(StatusTextsTest)
#include "tst_StatusTexts.moc"
