// The report trees' shared operations: building folder chains, expanding a folder from the logged
// paths, node paths, the fragment chart and the fragment texts of files of any size.
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QTest>
#include <QTreeWidget>
#include <QValueAxis>

#include "AppTestSupport.h"
#include "reports/TTreeView_Fileslist.h"

using namespace treefiles;

namespace {

// Logs the files as the defragmentation report's receiver does: each folder the first time it
// appears (its first file goes into the tree with it), then every full path.
void LogFiles(QTreeWidget* tree, PathList& paths, const QStringList& files) {
  for (const QString& file : files) {
    const qsizetype cut = file.lastIndexOf(QLatin1Char('\\'));
    const QString folder = file.left(cut + 1);
    if (!paths.Contains(folder)) {
      paths.Add(folder);
      AddPathToTree(folder, file.mid(cut + 1), 1, tree);
    }
    paths.Add(file);
  }
}

QStringList Children(const QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

QList<double> PointHeights(const QChart* chart) {
  QList<double> heights;
  for (const QPointF& point : static_cast<QLineSeries*>(chart->series().first())->points()) heights << point.y();
  return heights;
}

double AxisMax(const QChart* chart, Qt::Orientation orientation) {
  return static_cast<QValueAxis*>(chart->axes(orientation).first())->max();
}

}  // namespace

class tst_ReportTrees : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    tree_ = std::make_unique<QTreeWidget>();
    SetUpTree(tree_.get(), &images_);
    paths_.Clear();
    expanded_.Clear();
  }

  void FolderChainsAreSharedAndImagesNumbered() {
    QTreeWidgetItem* b = AddPathToTree(QStringLiteral("C:\\a\\b\\"), QStringLiteral("one.txt"), 1, tree_.get());
    QCOMPARE(NodePath(b), QStringLiteral("C:\\a\\b"));
    QCOMPARE(ImageOf(b), 1);
    QCOMPARE(SelectedImageOf(b), 2);
    QCOMPARE(ImageOf(b->child(0)), 3);
    QCOMPARE(SelectedImageOf(b->child(0)), 3);
    QCOMPARE(NodePath(b->child(0)), QStringLiteral("C:\\a\\b\\one.txt"));
    // Another case, the same folder: the chain is found again (letters compared without case).
    QCOMPARE(AddPathToTree(QStringLiteral("c:\\A\\B\\"), QStringLiteral("two.txt"), 1, tree_.get()), b);
    QCOMPARE(Children(b), (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
    // A sibling folder and a second volume go after what is there.
    QTreeWidgetItem* c = AddPathToTree(QStringLiteral("C:\\a\\c\\"), QStringLiteral("x"), 1, tree_.get());
    QCOMPARE(c->parent(), b->parent());
    QCOMPARE(Children(b->parent()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    AddPathToTree(QStringLiteral("D:\\"), QStringLiteral("root.txt"), 1, tree_.get());
    QCOMPARE(tree_->topLevelItemCount(), 2);
    QCOMPARE(NodePath(tree_->topLevelItem(1)->child(0)), QStringLiteral("D:\\root.txt"));
    QCOMPARE(NodePath(nullptr), QString());
  }

  void FileNodesAddedLaterHaveNoSelectedImage() {
    QTreeWidgetItem* folder = AddPathToTree(QStringLiteral("C:\\a\\"), QStringLiteral("f"), 1, tree_.get());
    QTreeWidgetItem* file = AddFileNode(QStringLiteral("g"), 1, tree_.get(), folder);
    QCOMPARE(ImageOf(file), 3);
    QCOMPARE(SelectedImageOf(file), -1);
    QVERIFY(tree_->updatesEnabled());  // the update brackets are closed again
  }

  void FirstExpansionAddsTheFolderFilesOnce() {
    QStringList files;
    for (int i = 0; i < 120; ++i) files << QStringLiteral("C:\\data\\f%1.bin").arg(i);
    LogFiles(tree_.get(), paths_, files);
    QTreeWidgetItem* folder = tree_->topLevelItem(0)->child(0);
    QCOMPARE(folder->childCount(), 1);
    QCOMPARE(ExpandTreeNode(tree_.get(), paths_, expanded_, folder), 119);
    QCOMPARE(folder->childCount(), 120);
    QCOMPARE(folder->child(119)->text(0), QStringLiteral("f119.bin"));
    QCOMPARE(ExpandTreeNode(tree_.get(), paths_, expanded_, folder), 0);
    QCOMPARE(folder->childCount(), 120);
    QVERIFY(expanded_.Contains(QStringLiteral("c:\\DATA\\")));
  }

  void FilesOfAnOuterFolderLoggedAfterAnInnerOne() {
    LogFiles(tree_.get(), paths_,
             {QStringLiteral("C:\\a\\b\\f1"), QStringLiteral("C:\\a\\b\\f2"), QStringLiteral("C:\\a\\g1"),
              QStringLiteral("C:\\a\\g2"), QStringLiteral("C:\\a\\b\\f3"), QStringLiteral("C:\\a\\g3")});
    QTreeWidgetItem* a = tree_->topLevelItem(0)->child(0);
    QCOMPARE(Children(a), (QStringList{QStringLiteral("b"), QStringLiteral("g1")}));
    ExpandTreeNode(tree_.get(), paths_, expanded_, a);
    // The files of a\ after an entry of b\ are found too, and b's files stay under b.
    QCOMPARE(Children(a),
             (QStringList{QStringLiteral("b"), QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g3")}));
    QTreeWidgetItem* b = a->child(0);
    ExpandTreeNode(tree_.get(), paths_, expanded_, b);
    QCOMPARE(Children(b), (QStringList{QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")}));
  }

  void ExpansionSkipsTwiceLoggedFilesAndUnknownFolders() {
    // A file combined and then moved forward is logged twice; its folder shows it once.
    LogFiles(tree_.get(), paths_,
             {QStringLiteral("C:\\a\\f1"), QStringLiteral("C:\\a\\f2"), QStringLiteral("C:\\a\\f1"),
              QStringLiteral("C:\\a\\F2")});
    QTreeWidgetItem* a = tree_->topLevelItem(0)->child(0);
    QCOMPARE(ExpandTreeNode(tree_.get(), paths_, expanded_, a), 1);
    QCOMPARE(Children(a), (QStringList{QStringLiteral("f1"), QStringLiteral("f2")}));
    // The volume node was never logged as a folder of its own: nothing happens.
    QCOMPARE(ExpandTreeNode(tree_.get(), paths_, expanded_, tree_->topLevelItem(0)), 0);
    QVERIFY(!expanded_.Contains(QStringLiteral("C:\\")));
  }

  void PathListLookupsIgnoreCase() {
    paths_.Add(QStringLiteral("C:\\Data\\"));
    paths_.Add(QStringLiteral("C:\\Data\\x"));
    paths_.Add(QStringLiteral("c:\\data\\"));
    QCOMPARE(paths_.IndexOf(QStringLiteral("C:\\DATA\\")), 0);
    QVERIFY(paths_.Contains(QStringLiteral("c:\\data\\X")));
    QCOMPARE(paths_.IndexOf(QStringLiteral("C:\\other\\")), -1);
    QCOMPARE(paths_.Size(), 3);
  }

  void FragmentChartShowsTheRunningMaximum() {
    QChartView view;
    SetUpFragmentChart(&view, QStringLiteral("整理前"), Qt::red, 100, 50);
    QCOMPARE(AxisMax(view.chart(), Qt::Vertical), 100.0);
    QCOMPARE(AxisMax(view.chart(), Qt::Horizontal), 50.0);
    // Volume of 1000 clusters: 10 %, 12 %, 50 %, 51 %, then lower positions keep the highest.
    DrawFragmentChart(view.chart(), FragmentValues(QStringLiteral("100|120|500|510|300|305|")), 1000);
    QCOMPARE(PointHeights(view.chart()), (QList<double>{10, 12, 50, 51, 51, 51}));
    QCOMPARE(AxisMax(view.chart(), Qt::Vertical), 71.0);
    QCOMPARE(AxisMax(view.chart(), Qt::Horizontal), 6.0);
    // Truncated percentages; the largest cluster numbers do not overflow.
    DrawFragmentChart(view.chart(), {999, 1998, INT64_MAX}, 2000);
    QCOMPARE(PointHeights(view.chart()), (QList<double>{49, 99, static_cast<double>(INT64_MAX / 20)}));
  }

  void FragmentChartWithoutVolumeSizeStaysEmpty() {
    QChartView view;
    SetUpFragmentChart(&view, QStringLiteral("整理后"), Qt::green, 100, 50);
    DrawFragmentChart(view.chart(), {100, 200}, 1000);
    DrawFragmentChart(view.chart(), {100, 200}, 0);
    QVERIFY(PointHeights(view.chart()).isEmpty());
  }

  void FragmentValuesSkipWhatIsNoSigned64BitNumber() {
    QCOMPARE(FragmentValues(QStringLiteral("100|108|300|304|")), (QList<std::int64_t>{100, 108, 300, 304}));
    QCOMPARE(FragmentValues(QStringLiteral("18446744073709551615|5|")), (QList<std::int64_t>{5}));
    QVERIFY(FragmentValues(QString()).isEmpty());
  }

  void FragmentTextsOfFilesWithManyExtentsGrowTheBuffer() {
    app_test::ResetEngineAndDrives();
    // 40,000 one-cluster extents at seven-digit cluster numbers: a text of 640,000 characters,
    // more than the first buffer holds.
    auto volume = std::make_shared<vornel::MemoryVolume>(1200000);
    std::vector<vornel::Extent> extents;
    for (std::uint64_t i = 0; i < 40000; ++i) extents.push_back({1000000 + 2 * i, 1});
    volume->AddFile("big.bin", extents);
    volume->AddFile("small.bin", {{1100000, 8}});
    std::string why;
    QVERIFY(vornel::Drives().Mount("E:", volume, &why));
    std::vector<char> buffer;
    const auto big = CurrentFragmentText(QZ_Exp::Real(), QStringLiteral("E:\\big.bin"), buffer);
    QVERIFY(big.has_value());
    QCOMPARE(big->size(), 640000);
    QCOMPARE(FragmentValues(*big).size(), 80000);
    QVERIFY(buffer.size() > kFragmentBufferSize);
    const auto small = CurrentFragmentText(QZ_Exp::Real(), QStringLiteral("E:\\small.bin"), buffer);
    QCOMPARE(small.value_or(QString()), QStringLiteral("1100000|1100008|"));
    QVERIFY(!CurrentFragmentText(QZ_Exp::Real(), QStringLiteral("E:\\missing.bin"), buffer).has_value());
    std::int32_t clusters = -1;
    // Nothing analysed yet: the scanned query finds no file and leaves the count alone.
    QVERIFY(!ScannedFragmentText(QZ_Exp::Real(), QStringLiteral("E:\\big.bin"), buffer, &clusters).has_value());
    QCOMPARE(clusters, -1);
    app_test::ResetEngineAndDrives();
  }

 private:
  TreeImageList images_;
  std::unique_ptr<QTreeWidget> tree_;
  PathList paths_;
  PathList expanded_;
};

QTEST_MAIN(tst_ReportTrees)
#include "tst_ReportTrees.moc"
