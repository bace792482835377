#include "reports/TTreeView_Fileslist.h"

#include <QHeaderView>
#include <QPixmap>
#include <QSet>

#include "system/Unit_MOXA_Public_fun.h"

TreeImageList::TreeImageList() {
  pictures_.insert(kFolder, QIcon(QStringLiteral(":/pictures/tree_folder.svg")));
  pictures_.insert(kFolderSelected, QIcon(QStringLiteral(":/pictures/tree_folder_open.svg")));
  pictures_.insert(kFile, QIcon(QStringLiteral(":/pictures/tree_file.svg")));
}

QIcon TreeImageList::Icon(int image, int selectedImage) const {
  // The view draws the Selected mode of a node's icon while the node is selected: that mode holds
  // the selected picture, or a blank one for a node without one.
  QIcon icon;
  for (const QSize size : {QSize(16, 16), QSize(20, 20)}) {
    const QIcon normal = pictures_.value(image);
    if (!normal.isNull()) icon.addPixmap(normal.pixmap(size), QIcon::Normal);
    const QIcon selected = pictures_.value(selectedImage);
    if (!selected.isNull()) {
      icon.addPixmap(selected.pixmap(size), QIcon::Selected);
    } else {
      QPixmap blank(size);
      blank.fill(Qt::transparent);
      icon.addPixmap(blank, QIcon::Selected);
    }
  }
  return icon;
}

std::size_t PathList::CaselessHash::operator()(const QString& text) const {
  // Halves of characters outside the basic plane count alike: their case is compared as whole
  // characters, which the halves alone cannot fold.
  std::size_t hash = 14695981039346656037ull;
  for (const QChar ch : text) {
    hash ^= ch.isSurrogate() ? 0xD800u : ch.toCaseFolded().unicode();
    hash *= 1099511628211ull;
  }
  return hash;
}

void PathList::Add(const QString& path) {
  first_.try_emplace(path, paths_.size());  // a path added again keeps its first index
  paths_.append(path);
}

bool PathList::Contains(const QString& path) const { return first_.find(path) != first_.end(); }

qsizetype PathList::IndexOf(const QString& path) const {
  const auto found = first_.find(path);
  return found == first_.end() ? -1 : found->second;
}

void PathList::Clear() {
  paths_.clear();
  first_.clear();
}

namespace treefiles {

namespace {

// The icons of the tree's nodes, one set per tree (set by SetUpTree).
const TreeImageList* ImagesOf(const QTreeWidget* tree) {
  return static_cast<const TreeImageList*>(tree->property("treeImages").value<const void*>());
}

QTreeWidgetItem* MakeNode(QTreeWidget* tree, QTreeWidgetItem* parent, QTreeWidgetItem* after, const QString& text,
                          int image, int selectedImage) {
  QTreeWidgetItem* node = nullptr;
  if (parent != nullptr) {
    node = after != nullptr ? new QTreeWidgetItem(parent, after) : new QTreeWidgetItem(parent);
  } else {
    node = after != nullptr ? new QTreeWidgetItem(tree, after) : new QTreeWidgetItem(tree);
  }
  node->setText(0, text);
  node->setData(0, kImageRole, image);
  node->setData(0, kSelectedImageRole, selectedImage);
  if (const TreeImageList* images = ImagesOf(tree)) node->setIcon(0, images->Icon(image, selectedImage));
  return node;
}

// Adds components[from..] as a chain of folder nodes under `parent` (a root when null, placed
// after `after`); returns the last node added, or `parent` when none is.
QTreeWidgetItem* AddFolderChain(QTreeWidget* tree, QTreeWidgetItem* parent, QTreeWidgetItem* after,
                                const QStringList& components, qsizetype from, int base) {
  QTreeWidgetItem* last = parent;
  for (qsizetype i = from; i < components.size(); ++i) {
    last = MakeNode(tree, last, i == from ? after : nullptr, components[i], base, base + 1);
  }
  return last;
}

// The file node made together with its folder shows its picture when selected, too.
QTreeWidgetItem* AddFirstFileNode(QTreeWidget* tree, QTreeWidgetItem* folder, const QString& name, int base) {
  return MakeNode(tree, folder, nullptr, name, base + 2, base + 2);
}

// Holds a tree's repaints back for the scope's life; nested brackets keep the outer one's state.
class UpdateBracket {
 public:
  explicit UpdateBracket(QTreeWidget* tree) : tree_(tree), wasEnabled_(tree->updatesEnabled()) {
    tree_->setUpdatesEnabled(false);
  }
  ~UpdateBracket() { tree_->setUpdatesEnabled(wasEnabled_); }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  QTreeWidget* tree_;
  bool wasEnabled_;
};

bool SameComponent(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

void SetUpTree(QTreeWidget* tree, const TreeImageList* images) {
  tree->setColumnCount(1);
  tree->setHeaderHidden(true);
  tree->setIconSize(QSize(16, 16));
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setProperty("treeImages", QVariant::fromValue(static_cast<const void*>(images)));
}

int ImageOf(const QTreeWidgetItem* node) { return node->data(0, kImageRole).toInt(); }

int SelectedImageOf(const QTreeWidgetItem* node) { return node->data(0, kSelectedImageRole).toInt(); }

QTreeWidgetItem* AddPathToTree(const QString& folder, const QString& name, int imageBase, QTreeWidget* tree) {
  const QStringList components = SplitFields(folder, '\\');
  if (components.isEmpty()) return nullptr;
  if (tree->topLevelItemCount() == 0) {
    QTreeWidgetItem* folderNode = AddFolderChain(tree, nullptr, nullptr, components, 0, imageBase);
    AddFirstFileNode(tree, folderNode, name, imageBase);
    return folderNode;
  }
  UpdateBracket bracket(tree);
  QTreeWidgetItem* parent = nullptr;  // the level's parent; null for the roots
  for (qsizetype i = 0; i < components.size(); ++i) {
    const int count = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
    QTreeWidgetItem* found = nullptr;
    QTreeWidgetItem* last = nullptr;
    for (int k = 0; k < count && found == nullptr; ++k) {
      last = parent != nullptr ? parent->child(k) : tree->topLevelItem(k);
      if (SameComponent(last->text(0), components[i])) found = last;
    }
    if (found == nullptr) {
      QTreeWidgetItem* folderNode = AddFolderChain(tree, parent, last, components, i, imageBase);
      AddFirstFileNode(tree, folderNode, name, imageBase);
      return folderNode;
    }
    if (found->childCount() == 0 || i + 1 == components.size()) {
      QTreeWidgetItem* folderNode = AddFolderChain(tree, found, nullptr, components, i + 1, imageBase);
      AddFirstFileNode(tree, folderNode, name, imageBase);
      return folderNode;
    }
    parent = found;
  }
  return nullptr;  // not reached: the last component always ends the walk
}

QTreeWidgetItem* AddFileNode(const QString& name, int imageBase, QTreeWidget* tree, QTreeWidgetItem* parent) {
  UpdateBracket bracket(tree);
  return MakeNode(tree, parent, nullptr, name, imageBase + 2, -1);
}

QString NodePath(const QTreeWidgetItem* node) {
  if (node == nullptr) return {};
  QString path = node->text(0);
  for (const QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent()) {
    path.prepend(up->text(0) + QLatin1Char('\\'));
  }
  return path;
}

int ExpandTreeNode(QTreeWidget* tree, const PathList& paths, PathList& expanded, QTreeWidgetItem* node) {
  if (node == nullptr) return 0;
  const QString folder = NodePath(node) + QLatin1Char('\\');
  const qsizetype at = paths.IndexOf(folder);
  if (at < 0 || expanded.Contains(folder)) return 0;
  if (paths.Size() <= at + 2) return 0;  // only the file made together with the folder
  int depth = 0;                         // the level of the node's children
  for (const QTreeWidgetItem* up = node; up != nullptr; up = up->parent()) ++depth;
  QSet<QString> shown;
  for (int k = 0; k < node->childCount(); ++k) shown.insert(node->child(k)->text(0).toCaseFolded());
  int added = 0;
  {
    UpdateBracket bracket(tree);
    for (qsizetype k = at + 2; k < paths.Size(); ++k) {
      const QString& entry = paths.At(k);
      // Folders of the log carry their trailing backslash; a file's path never does.
      if (entry.endsWith(QLatin1Char('\\')) || !entry.startsWith(folder, Qt::CaseInsensitive)) continue;
      const QStringList pieces = SplitFields(entry, '\\');
      if (pieces.size() != depth + 1) continue;  // a file of a folder further down
      if (IsFolder(entry)) continue;
      const QString name = pieces.last();
      if (shown.contains(name.toCaseFolded())) continue;  // logged twice (combined, then moved)
      shown.insert(name.toCaseFolded());
      AddFileNode(name, TreeImageList::kFolder, tree, node);
      ++added;
    }
  }
  expanded.Add(folder);
  return added;
}

}  // namespace treefiles
