/*
 * Builds the defragmentation report's four tabs and fills them from the pass's log, the history
 * counts and fragment queries. ReceiveDefragLog takes the log calls in order: a header empties
 * both lists and, with a nonzero total, restarts the status page's progress bar; each later row
 * with a path joins the combined or moved-forward list, its folder becomes a tree node the first
 * time it is seen, and every path is recorded in ReportPaths for later expansion. Tree expansions
 * and clicks query the library only while no pass runs; expansions asked for during a pass wait in
 * waitingExpansions_ until PassEnded.
 */
#include "reports/DefragReport.h"

#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QProgressBar>
#include <QValueAxis>

namespace {

const QString kReportLabel = QStringLiteral("正生成磁盘碎片整理报告。") + QString(18, QLatin1Char(' '));
// The kind values of a DefragLogEntry: a header, then rows of combined files or of files moved
// forward.
constexpr int kLogHeader = 0;
constexpr int kLogCombined = 1;
constexpr int kLogMovedForward = 2;
// The bar is moved only at position 0, every 50th row and its maximum: with a maximum of 120 it is
// set at 0, 50, 100 and 120.
constexpr std::int32_t kBarStride = 50;

const QColor kRed(0xFF, 0x00, 0x00);
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);

// A list in report style: whole rows selected, grid lines, headers that do not sort. A table
// rather than a tree view: a table takes rows added at its end without laying out the rows it
// has, which keeps a list of 100,000 rows growing at the same pace to its end.
void SetUpReportList(QTableWidget* list, const QString& name, const QList<int>& widths) {
  list->setObjectName(name);
  list->setColumnCount(3);
  list->setHorizontalHeaderLabels({QStringLiteral("索引"), QStringLiteral("文件名"), QStringLiteral("文件路径")});
  // Columns beyond the given widths keep the default width.
  for (int column = 0; column < widths.size(); ++column) list->setColumnWidth(column, widths[column]);
  list->horizontalHeader()->setSectionsClickable(false);
  list->horizontalHeader()->setHighlightSections(false);
  list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->verticalHeader()->setVisible(false);
  list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list->verticalHeader()->setDefaultSectionSize(22);
  list->setShowGrid(true);
  list->setGridStyle(Qt::SolidLine);
  list->setWordWrap(false);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Adds rows (index, file name, folder) at the end of a report list.
void AppendRows(QTableWidget* list, const QList<QStringList>& rows) {
  if (rows.isEmpty()) return;
  // One setRowCount for the whole batch: 10 rows and a batch of 3 fill rows 10 to 12.
  const int first = list->rowCount();
  list->setRowCount(first + static_cast<int>(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    for (int column = 0; column < 3; ++column) {
      // value() gives an empty text for a row with fewer than three fields.
      list->setItem(first + i, column, new QTableWidgetItem(rows[i].value(column)));
    }
  }
}

void EmptyList(QTableWidget* list) {
  // clearContents deletes the items; setRowCount(0) then removes the rows themselves.
  list->clearContents();
  list->setRowCount(0);
}

QWidget* AddTab(QTabWidget* tabs, const QString& name, const QString& caption) {
  auto* tab = new QWidget;
  tab->setObjectName(name);
  tabs->addTab(tab, caption);
  return tab;
}

QChartView* AddChartView(QWidget* parent, const QString& name, const QRect& geometry) {
  auto* view = new QChartView(parent);
  view->setObjectName(name);
  view->setGeometry(geometry);
  return view;
}

// Point markers drawn as pictures (squares; the line series' own markers are round).
QImage SquareMarker(const QColor& colour) {
  QImage marker(8, 8, QImage::Format_ARGB32_Premultiplied);
  marker.fill(colour);
  return marker;
}

QLineSeries* SeriesOf(QChartView* view, int index) {
  // Null when the chart has no series at that index or it is not a line series.
  return qobject_cast<QLineSeries*>(view->chart()->series().value(index));
}

QValueAxis* AxisOf(QChartView* view, Qt::Orientation orientation) {
  // The first axis of that orientation, as SetUpFragmentChart attached it.
  return qobject_cast<QValueAxis*>(view->chart()->axes(orientation).value(0));
}

}  // namespace

DefragReport::DefragReport(ReportState& shared, TMOXA_ClassMid& mid, QProgressBar* progress, QLabel* fileLabel)
    : shared_(shared), mid_(mid), progress_(progress), fileLabel_(fileLabel) {
  setObjectName(QStringLiteral("JSP_MOXA_DMReport"));
  PageControl_MOXA_Report = new QTabWidget(this);
  PageControl_MOXA_Report->setObjectName(QStringLiteral("PageControl_MOXA_Report"));
  PageControl_MOXA_Report->setGeometry(0, 0, 747, 376);

  TabSheet_MOXA_OFF =
      AddTab(PageControl_MOXA_Report, QStringLiteral("TabSheet_MOXA_OFF"), QStringLiteral("优化文件碎片"));
  ListView_MOXA_OFF_Report = new QTableWidget(TabSheet_MOXA_OFF);
  SetUpReportList(ListView_MOXA_OFF_Report, QStringLiteral("ListView_MOXA_OFF_Report"), {80, 120, 528});
  ListView_MOXA_OFF_Report->setGeometry(4, 4, 735, 338);

  TabSheet_MOXA_OFL =
      AddTab(PageControl_MOXA_Report, QStringLiteral("TabSheet_MOXA_OFL"), QStringLiteral("优化文件分布"));
  ListView_MOXA_OFL_Report = new QTableWidget(TabSheet_MOXA_OFL);
  SetUpReportList(ListView_MOXA_OFL_Report, QStringLiteral("ListView_MOXA_OFL_Report"), {80, 128, 520});
  ListView_MOXA_OFL_Report->setGeometry(4, 4, 735, 338);

  TabSheet_MOXA_FS = AddTab(PageControl_MOXA_Report, QStringLiteral("TabSheet_MOXA_FS"), QStringLiteral("文件统计"));
  TreeView_MOXA_DF = new QTreeWidget(TabSheet_MOXA_FS);
  TreeView_MOXA_DF->setObjectName(QStringLiteral("TreeView_MOXA_DF"));
  TreeView_MOXA_DF->setGeometry(4, 4, 241, 338);
  treefiles::SetUpTree(TreeView_MOXA_DF, &shared_.ImageList_MOXA_DF);
  ChartView_MOXA_DB = AddChartView(TabSheet_MOXA_FS, QStringLiteral("ChartView_MOXA_DB"), QRect(249, 4, 490, 168));
  treefiles::SetUpFragmentChart(ChartView_MOXA_DB, QStringLiteral("整理前"), kRed, 100, 50);
  ChartView_MOXA_DA = AddChartView(TabSheet_MOXA_FS, QStringLiteral("ChartView_MOXA_DA"), QRect(249, 174, 490, 168));
  treefiles::SetUpFragmentChart(ChartView_MOXA_DA, QStringLiteral("整理后"), kLime, 100, 50);

  TabSheet_MOXA_DFS =
      AddTab(PageControl_MOXA_Report, QStringLiteral("TabSheet_MOXA_DFS"), QStringLiteral("碎片整理统计"));
  ChartView_MOXA_FS = AddChartView(TabSheet_MOXA_DFS, QStringLiteral("ChartView_MOXA_FS"), QRect(4, 4, 735, 338));
  // Both series on one pair of axes: the combined files and the files moved forward of each pass.
  treefiles::SetUpFragmentChart(ChartView_MOXA_FS, QStringLiteral("优化碎片文件"), kLime, 100, 30);
  // The second series must be added to the chart before it can attach the first series' axes, so
  // both share one scale.
  auto* moved = new QLineSeries(ChartView_MOXA_FS->chart());
  moved->setName(QStringLiteral("优化文件分布"));
  moved->setColor(kGreen);
  moved->setPointsVisible(true);
  moved->setLightMarker(SquareMarker(kGreen));
  ChartView_MOXA_FS->chart()->addSeries(moved);
  moved->attachAxis(AxisOf(ChartView_MOXA_FS, Qt::Horizontal));
  moved->attachAxis(AxisOf(ChartView_MOXA_FS, Qt::Vertical));

  connect(PageControl_MOXA_Report, &QTabWidget::currentChanged, this, &DefragReport::ReportTabChanged);
  connect(TreeView_MOXA_DF, &QTreeWidget::itemExpanded, this, &DefragReport::ReportTreeExpanded);
  // The lambda drops the column, which the handler does not use.
  connect(TreeView_MOXA_DF, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* node, int) { ReportTreeClicked(node); });
}

void DefragReport::ReceiveDefragLog(const QList<DefragLogEntry>& calls) {
  // Rows are gathered per list and added together, which the lists take far faster than one by one.
  QList<QStringList> combined;
  QList<QStringList> movedForward;
  const auto addGathered = [&] {
    // std::exchange empties each gathered list, so a later call does not add the same rows again.
    AppendRows(ListView_MOXA_OFF_Report, std::exchange(combined, {}));
    AppendRows(ListView_MOXA_OFL_Report, std::exchange(movedForward, {}));
  };
  for (const DefragLogEntry& call : calls) {
    if (call.kind == kLogHeader) {
      // Rows gathered before a header go to the lists before they are emptied, so none lands after
      // the header in the new lists.
      addGathered();
      EmptyList(ListView_MOXA_OFF_Report);
      EmptyList(ListView_MOXA_OFL_Report);
      // A header with a zero total empties the lists but leaves the bar, the position and the
      // label as they were.
      if (call.total != 0) {
        progress_->setMaximum(static_cast<int>(call.total));
        ProgressPosition = 0;
        fileLabel_->setText(kReportLabel);
      }
    }
    // Only calls with a path and a zero total are rows; a header carries its total instead.
    if (!call.path.isEmpty() && call.total == 0) {
      // For "C:\a\b.txt" the cut is 4, giving the name "b.txt" and the folder "C:\a\"; with no
      // backslash the cut is -1, the folder is empty and the name is the whole path.
      const qsizetype cut = call.path.lastIndexOf(QLatin1Char('\\'));
      const QString name = call.path.mid(cut + 1);
      const QString folder = call.path.left(cut + 1);
      // The index is taken before the increment, so the first row after a header shows 0.
      const QString index = QString::number(ProgressPosition);
      ++ProgressPosition;
      // A row of another kind counts toward the position and the tree but joins neither list.
      if (call.kind == kLogCombined) combined << QStringList{index, name, folder};
      if (call.kind == kLogMovedForward) movedForward << QStringList{index, name, folder};
      // The folder enters ReportPaths before its first path, and AddPathToTree makes that first
      // file's node along with the folder; ExpandTreeNode relies on this by starting two entries
      // after the folder.
      if (!ReportPaths.Contains(folder)) {
        ReportPaths.Add(folder);
        treefiles::AddPathToTree(folder, name, TreeImageList::kFolder, TreeView_MOXA_DF);
      }
      // Every path is added, repeats included; PathList keeps the index of its first appearance.
      ReportPaths.Add(call.path);
    }
    // Checked after every call, headers included, so an emptied report shows position 0.
    if (ProgressPosition == 0 || ProgressPosition % kBarStride == 0 || ProgressPosition == progress_->maximum()) {
      progress_->setValue(ProgressPosition);
    }
  }
  // Rows gathered after the last header are added here.
  addGathered();
}

void DefragReport::DrawPassStatistics(const vornel::common::HistoryCounts& history) {
  // The history is stored in mid_ first, since DrawStatistics reads it from there.
  mid_.StoreHistory(history);
  DrawStatistics();
}

void DefragReport::DrawStatistics() {
  QLineSeries* combined = SeriesOf(ChartView_MOXA_FS, 0);
  QLineSeries* moved = SeriesOf(ChartView_MOXA_FS, 1);
  QList<QPointF> combinedPoints;
  QList<QPointF> movedPoints;
  // The x value is the pass's index in the history; the combined and moved series share it.
  for (qsizetype i = 0; i < mid_.HistoryA.size(); ++i) {
    combinedPoints << QPointF(static_cast<double>(i), mid_.HistoryA[i].toDouble());
    movedPoints << QPointF(static_cast<double>(i), mid_.HistoryB.value(i).toDouble());
  }
  // An axis cannot end where it starts: without history the chart keeps a range of one.
  treefiles::SetWholeNumberRange(AxisOf(ChartView_MOXA_FS, Qt::Vertical),
                                 static_cast<double>(std::max(mid_.HistoryMax, 1LL)));
  // replace swaps in all the points at once rather than one by one.
  combined->replace(combinedPoints);
  moved->replace(movedPoints);
}

void DefragReport::ReportTabChanged(int index) {
  QWidget* entered = PageControl_MOXA_Report->widget(index);
  if (entered == TabSheet_MOXA_DFS) {
    // Entering the statistics tab reloads the history before drawing it.
    mid_.LoadHistory();
    DrawStatistics();
  } else if (entered == TabSheet_MOXA_FS && TreeView_MOXA_DF->topLevelItemCount() > 0) {
    // Expanding the first root raises itemExpanded, which fills its files through
    // ReportTreeExpanded.
    TreeView_MOXA_DF->topLevelItem(0)->setExpanded(true);
  }
}

void DefragReport::ReportTreeExpanded(QTreeWidgetItem* node) {
  if (shared_.passRunning) {
    // A node is queued once however often it is expanded during the pass.
    if (!waitingExpansions_.contains(node)) waitingExpansions_ << node;
    return;
  }
  treefiles::ExpandTreeNode(TreeView_MOXA_DF, ReportPaths, ReportExpanded, node);
}

void DefragReport::ReportTreeClicked(QTreeWidgetItem* node) {
  // Only a selected file node draws charts; folder clicks do nothing.
  if (node == nullptr || !node->isSelected() || treefiles::ImageOf(node) != TreeImageList::kFile) return;
  if (shared_.passRunning) return;  // clicked again after the pass, the file gets its charts
  const QString path = treefiles::NodePath(node);
  // The same file drawn last in either report is not queried again.
  if (path == shared_.ShownFile) return;
  shared_.ShownFile = path;
  // The count from the before query scales both charts; it stays 0 when that query gives nothing.
  std::int32_t clusterCount = 0;
  if (const auto before =
          treefiles::ScannedFragmentText(shared_.library, path, shared_.FragmentBuffer, &clusterCount)) {
    treefiles::DrawFragmentChart(ChartView_MOXA_DB->chart(), treefiles::FragmentValues(*before), clusterCount);
  }
  if (const auto after = treefiles::CurrentFragmentText(shared_.library, path, shared_.FragmentBuffer)) {
    treefiles::DrawFragmentChart(ChartView_MOXA_DA->chart(), treefiles::FragmentValues(*after), clusterCount);
  }
}

void DefragReport::Clear() {
  ReportPaths.Clear();
  ReportExpanded.Clear();
  // The waiting nodes are dropped before the tree deletes them, so PassEnded never expands a
  // deleted node.
  waitingExpansions_.clear();
  TreeView_MOXA_DF->clear();
  // The charts showed a file of the last pass.
  treefiles::DrawFragmentChart(ChartView_MOXA_DB->chart(), {}, 0);
  treefiles::DrawFragmentChart(ChartView_MOXA_DA->chart(), {}, 0);
}

void DefragReport::PassEnded() {
  // The list is emptied before the expansions run; a folder queued and already expanded adds
  // nothing, as ExpandTreeNode skips folders in ReportExpanded.
  for (QTreeWidgetItem* node : std::exchange(waitingExpansions_, {})) {
    treefiles::ExpandTreeNode(TreeView_MOXA_DF, ReportPaths, ReportExpanded, node);
  }
}
