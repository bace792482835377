// The folder trees of the two report pages and what they share: the tree's nodes (one per path
// component, volumes as roots), the lists of logged paths that feed a tree's expansion, and the
// per-file fragment chart with the library's fragment texts behind it.
//
// A tree receives only the first file of each folder while a pass reports its files; the other
// files of a folder are added when the user first expands it, from the paths list.
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "bridge/Unit_QZ_Exp.h"

class QChart;
class QChartView;
class QValueAxis;

// The three pictures of a report tree, numbered as the trees' image numbers: 1 folder, 2 selected
// folder, 3 file.
class TreeImageList {
 public:
  static constexpr int kFolder = 1;
  static constexpr int kFolderSelected = 2;
  static constexpr int kFile = 3;
  TreeImageList();
  // The node picture for an image number and a selected-image number (-1: no picture).
  QIcon Icon(int image, int selectedImage) const;

 private:
  QHash<int, QIcon> pictures_;
};

// A list of paths in the order they were added, whose lookups ignore the case of letters.
class PathList {
 public:
  void Add(const QString& path);
  bool Contains(const QString& path) const;
  // The first entry equal to `path` (case ignored), or -1.
  qsizetype IndexOf(const QString& path) const;
  const QString& At(qsizetype index) const { return paths_.at(index); }
  qsizetype Size() const { return paths_.size(); }
  const QStringList& Paths() const { return paths_; }
  void Clear();

 private:
  // Hash and comparison that ignore letter case without building a folded copy of each path.
  struct CaselessHash {
    std::size_t operator()(const QString& text) const;
  };
  struct CaselessEqual {
    bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) == 0; }
  };
  QStringList paths_;
  std::unordered_map<QString, qsizetype, CaselessHash, CaselessEqual> first_;  // path -> its first index
};

namespace treefiles {

// Item data roles holding a node's image numbers.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

// Sets up a report tree: one unnamed column, the node pictures of `images`.
void SetUpTree(QTreeWidget* tree, const TreeImageList* images);

int ImageOf(const QTreeWidgetItem* node);
int SelectedImageOf(const QTreeWidgetItem* node);

// Adds `folder`'s chain of nodes ("C:\a\b\": C:, a, b) as far as it is missing, and one file node
// `name` under its last node; returns that folder node. Components are matched ignoring case.
QTreeWidgetItem* AddPathToTree(const QString& folder, const QString& name, int imageBase, QTreeWidget* tree);

// Adds one file node under `parent` (image base + 2, no selected picture).
QTreeWidgetItem* AddFileNode(const QString& name, int imageBase, QTreeWidget* tree, QTreeWidgetItem* parent);

// The texts from the node's root down to it, joined by backslashes ("C:\a\b.txt").
QString NodePath(const QTreeWidgetItem* node);

// A folder node's first expansion: adds the folder's further files from `paths` (in the order they
// were logged) and records the folder in `expanded`, so a second expansion adds nothing. Entries
// that name a folder are passed over, and so are files the node already shows. Returns the number
// of nodes added.
int ExpandTreeNode(QTreeWidget* tree, const PathList& paths, PathList& expanded, QTreeWidgetItem* node);

// ---- Fragment charts ---------------------------------------------------------------------------

// A chart with one line series with round point markers, the value axis from 0 to `maximum`
// and the position axis from 0 to `range`; `legend` names the series.
void SetUpFragmentChart(QChartView* view, const QString& legend, const QColor& colour, double maximum, double range);

// Draws the running maximum of `values` (cluster numbers) in percent of the volume's
// `clusterCount`; the value axis ends 20 above the highest point. A cluster count of 0 leaves the
// chart empty.
void DrawFragmentChart(QChart* chart, const QList<std::int64_t>& values, std::int64_t clusterCount);

// Sets a whole-number axis to 0 … `maximum`, with ticks on whole numbers (about `intervals` of them).
void SetWholeNumberRange(QValueAxis* axis, double maximum, int intervals = 10);

// The values of a fragment text ("100|108|300|304|"); a value that is no signed 64-bit number
// (a run without clusters) is left out.
QList<std::int64_t> FragmentValues(const QString& text);

// The library's fragment text of one file: as the last analysis recorded it (`clusterCount` gets
// the volume's cluster count) or as it lies on disk now. `buffer` grows for a text that does not
// fit, so a file of any number of extents gets its text. Nothing when the library finds no file.
std::optional<QString> ScannedFragmentText(const QZ_Exp& library, const QString& path, std::vector<char>& buffer,
                                           std::int32_t* clusterCount);
std::optional<QString> CurrentFragmentText(const QZ_Exp& library, const QString& path, std::vector<char>& buffer);

// The size of a buffer that holds every fragment text of up to about 12,000 extents and its zero.
constexpr std::size_t kFragmentBufferSize = 524289;

}  // namespace treefiles
