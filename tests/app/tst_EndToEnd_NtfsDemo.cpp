// End to end on the NTFS demo volume, made by the project's own script with the NTFS package's
// tools, through the real library: a depth pass started from the start button combines every
// fragmented file, and ntfscat reads every file unchanged afterwards.
#include <QSet>
#include <QTest>
#include <map>
#include <sstream>

#include "AppTestSupport.h"
#include "tests/support/FatFixture.h"
#include "tests/support/NtfsFixture.h"
#include "window/Unit_MOXA_Form.h"

using vornel::testing::NtfsImage;

class EndToEndNtfsDemoTest : public QObject {
  Q_OBJECT

 private slots:
  void DepthPassDefragmentsTheNtfsDemo() {
    vornel::testing::RequireNtfsTools();
    app_test::ResetEngineAndDrives();
    const std::string path = vornel::testing::MakeTempFolder("app_ntfs_demo") + "/N.img";
    std::string made;
    // A small form of the demo (12 files, 4 fragmented, no folders: the files counted are the
    // root's); the script is the one scripts/run.sh runs.
    QCOMPARE(vornel::testing::RunCommand(
                 "bash " +
                     vornel::testing::ShellQuote(std::string(VORNEL_SOURCE_DIR) + "/scripts/make-ntfs-demo-volume.sh") +
                     " " + vornel::testing::ShellQuote(path) + " 12 0 2>&1",
                 &made),
             0);
    const NtfsImage image = NtfsImage::Existing(path);
    std::string listing;
    QCOMPARE(vornel::testing::RunCommand("ntfsls " + vornel::testing::ShellQuote(path) + " 2>/dev/null", &listing), 0);
    std::map<std::string, std::uint64_t> sums;
    QSet<QString> fragmented;
    std::istringstream lines(listing);
    for (std::string file; std::getline(lines, file);) {
      if (file.empty()) continue;
      sums[file] = vornel::testing::Checksum(image.ReadFile(file));
      if (image.RunsOf(file).size() > 1)
        fragmented.insert(QStringLiteral("N:\\") + QString::fromStdString(file).toUpper());
    }
    QCOMPARE(sums.size(), std::size_t{12});
    QCOMPARE(fragmented.size(), 4);
    QCOMPARE(VornelDrive_Mount("N:", path.c_str()), 1);

    QTemporaryDir programFolder;
    TForm_MOXA form(QZ_Exp::Real(), programFolder.path());
    app_test::DepthPassFromTheStartButton(form);
    if (QTest::currentTestFailed()) return;

    // Every file that lay in pieces was combined, and the report lists each once.
    QSet<QString> combined;
    for (int row = 0; row < app_test::DefragReportOf(form).ListView_MOXA_OFF_Report->rowCount(); ++row)
      combined.insert((app_test::DefragReportOf(form).ListView_MOXA_OFF_Report->item(row, 2)->text() +
                       app_test::DefragReportOf(form).ListView_MOXA_OFF_Report->item(row, 1)->text())
                          .toUpper());
    QCOMPARE(combined, fragmented);

    app_test::ResetEngineAndDrives();  // unmounts: the image is closed
    for (const auto& [file, sum] : sums) {
      QCOMPARE(vornel::testing::Checksum(image.ReadFile(file)), sum);
      QVERIFY2(image.RunsOf(file).size() <= 1, file.c_str());
    }
    std::string check;
    QVERIFY2(image.Check(&check) == 0, check.c_str());
  }
};

QTEST_MAIN(EndToEndNtfsDemoTest)
#include "tst_EndToEnd_NtfsDemo.moc"
