/*
 * Builds and fills the report's widgets: a header-less tree of backslash-separated paths, folder
 * nodes filled on expansion, and a single-series line chart of fragment percentages. AddPathToTree
 * and ExpandReportTree work on the same tree. AddPathToTree matches folder nodes by their text,
 * ignoring case. NodePath rebuilds a node's backslash path from its ancestors, and
 * ExpandReportTree uses it to find the node in the flat path list. MakeFragmentChartView must run
 * before DrawFragmentChart, which takes the series at index 0 as the one added there.
 */
#include "ReportPiecesPending.h"

#include <QLineSeries>

#include "Unit_MOXA_Public_fun.h"

QTreeWidget* MakeReportTree(const char* name, QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(QString::fromLatin1(name));
  tree->setHeaderHidden(true);
  return tree;
}

// The int parameter is unnamed and unused. Each folder part is matched against the existing
// children ignoring case, so "data" finds "Data". A part with no match is created. The matched or
// new node then becomes the parent of the next part. The file item is added under the last part
// with no duplicate check.
void AddPathToTree(const QString& folder, const QString& name, int, QTreeWidget* tree) {
  const QStringList parts = SplitFields(folder, '\\');
  QTreeWidgetItem* parent = nullptr;
  for (const QString& part : parts) {
    QTreeWidgetItem* found = nullptr;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
      QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
      if (child->text(0).compare(part, Qt::CaseInsensitive) == 0) found = child;
    }
    if (!found) {
      found = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
      found->setText(0, part);
    }
    parent = found;
  }
  auto* file = new QTreeWidgetItem(parent);
  file->setText(0, name);
}

// An item "b.txt" under "Data" under "C:" gives "C:\Data\b.txt". No trailing backslash is added.
QString NodePath(const QTreeWidgetItem* node) {
  QString path = node->text(0);
  for (const QTreeWidgetItem* up = node->parent(); up; up = up->parent()) path = up->text(0) + "\\" + path;
  return path;
}

// Looks for the last entry equal to the node's path plus a backslash, ignoring case. It does
// nothing when there is no such entry, or when the folder is already in expanded, so each folder
// is filled only once. The tree argument is unused.
void ExpandReportTree(QTreeWidget* tree, const QStringList& paths, QStringList& expanded, QTreeWidgetItem* node) {
  const QString folder = NodePath(node) + "\\";
  int at = -1;
  for (int i = 0; i < paths.size(); ++i)
    if (paths[i].compare(folder, Qt::CaseInsensitive) == 0) at = i;
  if (at < 0 || expanded.contains(folder, Qt::CaseInsensitive)) return;
  // Starts two entries past the folder's entry and skips folder entries. It stops at the first
  // file whose field count is not the folder's count plus one. Each file before that stop which
  // contains the folder (case-sensitive here) is added under the node, named by the rest of its
  // path after the folder.
  for (int i = at + 2; i < paths.size(); ++i) {
    if (IsFolder(paths[i])) continue;
    if (SplitFields(paths[i], '\\').size() != SplitFields(folder, '\\').size() + 1) break;
    if (paths[i].contains(folder)) (new QTreeWidgetItem(node))->setText(0, paths[i].mid(folder.size()));
  }
  expanded << folder;
  (void)tree;
}

QChartView* MakeFragmentChartView(const char* name, const QString& legend, const QColor& colour, QWidget* parent) {
  auto* view = new QChartView(parent);
  view->setObjectName(QString::fromLatin1(name));
  auto* series = new QLineSeries;
  series->setName(legend);
  series->setColor(colour);
  view->chart()->addSeries(series);
  return view;
}

// Plots a running maximum of each value as a whole-number percentage of clusterCount, one point
// per value at x = 0, 1, 2 and so on. With clusterCount 200 and values 50, 20, 120, the
// percentages are 25, 10 and 60, plotted as 25, 25, 60. A zero clusterCount plots zeros instead of
// dividing by zero. A value that is not a number converts to 0.
void DrawFragmentChart(QChartView* chart, const QStringList& values, std::int64_t clusterCount) {
  auto* series = static_cast<QLineSeries*>(chart->chart()->series().value(0));
  series->clear();
  std::int64_t r = 0;
  int x = 0;
  for (const QString& v : values) {
    const std::int64_t p = clusterCount ? v.toLongLong() * 100 / clusterCount : 0;
    if (p > r) r = p;
    series->append(x++, static_cast<double>(r));
  }
}
