/*
 * Turns a QTreeWidget into a flat, checkable list with several columns, then reads it back. Column
 * 0 holds the caption and its check box, and sub-item k lies in column k + 1, which is why the
 * functions that take a column add one. SetUpList must run first so the columns exist. AddRow,
 * CheckAll and CopyRows then fill and change the rows, while ListHasPath and the Checked readers
 * scan the top-level rows from top to bottom.
 */
#include "pages/TListView_Fileslist.h"

#include <QHeaderView>

namespace fileslist {

void SetUpList(QTreeWidget* list, const QStringList& captions, const QList<int>& widths) {
  list->setColumnCount(static_cast<int>(captions.size()));
  list->setHeaderLabels(captions);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With no stretch on the last section, every column keeps the width set in the loop below.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  for (int i = 0; i < widths.size(); ++i) list->setColumnWidth(i, widths[i]);
}

bool ListHasPath(const QTreeWidget* list, int column, const QString& text) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(column + 1) == text) return true;
  }
  return false;
}

QTreeWidgetItem* AddRow(QTreeWidget* list, const QString& caption, const QStringList& subItems, bool checked) {
  auto* item = new QTreeWidgetItem(list);
  item->setText(0, caption);
  for (int i = 0; i < subItems.size(); ++i) item->setText(i + 1, subItems[i]);
  // Without ItemIsUserCheckable the user could not toggle the box that setCheckState draws.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

void CheckAll(QTreeWidget* list, bool checked) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    list->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
}

QStringList CheckedCaptions(const QTreeWidget* list) {
  QStringList captions;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) captions << item->text(0);
  }
  return captions;
}

QStringList CheckedSubItems(const QTreeWidget* list, int column) {
  QStringList values;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) values << item->text(column + 1);
  }
  return values;
}

void CopyRows(const QTreeWidget* source, QTreeWidget* target) {
  // Clearing first drops the target's old rows, so the result holds only clones of the source's
  // rows.
  target->clear();
  for (int i = 0; i < source->topLevelItemCount(); ++i) target->addTopLevelItem(source->topLevelItem(i)->clone());
}

}  // namespace fileslist
