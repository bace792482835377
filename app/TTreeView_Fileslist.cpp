/*
 * Builds a two-column tree (file, note) from backslash paths. AddPath splits off a path's folder
 * part and asks Folder for that folder's node. Folder creates any missing ancestors recursively
 * and caches each node under its exact folder path in folders_. Use Clear, not clear() alone, so
 * that the cache never keeps deleted items.
 */
#include "TTreeView_Fileslist.h"

#include "Unit_MOXA_Public_fun.h"

TTreeView_Fileslist::TTreeView_Fileslist(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({QStringLiteral("文件"), QStringLiteral("整理")});
  setColumnWidth(0, 580);
}

void TTreeView_Fileslist::Clear() {
  clear();
  folders_.clear();
}

// Keys are exact strings, so "C:\Data\" and "c:\data\" make two nodes. A path of one piece becomes
// a top-level item. Otherwise all pieces but the last are rejoined with backslashes plus a
// trailing one, and that parent path is created or found first.
QTreeWidgetItem* TTreeView_Fileslist::Folder(const QString& folderPath) {
  if (auto found = folders_.find(folderPath); found != folders_.end()) return *found;
  const QStringList pieces = SplitFields(folderPath, '\\');
  QTreeWidgetItem* folder = nullptr;
  if (pieces.size() <= 1) {
    folder = new QTreeWidgetItem(this);
  } else {
    const QString parentPath =
        QStringList(pieces.mid(0, pieces.size() - 1)).join(QLatin1Char('\\')) + QLatin1Char('\\');
    folder = new QTreeWidgetItem(Folder(parentPath));
  }
  folder->setText(0, pieces.isEmpty() ? folderPath : pieces.last() + QLatin1Char('\\'));
  folder->setExpanded(true);
  folders_.insert(folderPath, folder);
  return folder;
}

QTreeWidgetItem* TTreeView_Fileslist::AddPath(const QString& path, const QString& note) {
  // When the path ends in a backslash, the search starts at the second-last character. So
  // "C:\Data\" splits into folder "C:\" and name "Data\". A path with no backslash becomes a
  // top-level item.
  const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'), path.endsWith(QLatin1Char('\\')) ? -2 : -1);
  const QString folderPath = cut >= 0 ? path.left(cut + 1) : QString();
  auto* item = folderPath.isEmpty() ? new QTreeWidgetItem(this) : new QTreeWidgetItem(Folder(folderPath));
  item->setText(0, cut >= 0 ? path.mid(cut + 1) : path);
  item->setText(1, note);
  return item;
}
