// The report-style lists with check boxes: the volume lists and the list of files and folders.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace fileslist {

// A checkable list with the given columns (captions and widths in pixels).
void SetUpList(QTreeWidget* list, const QStringList& captions, const QList<int>& widths);

// True when some row's sub-item number `column` (0 = the first after the caption) is exactly
// `text`, letter case included.
bool ListHasPath(const QTreeWidget* list, int column, const QString& text);

// Adds a checkable row: caption, then the sub-items.
QTreeWidgetItem* AddRow(QTreeWidget* list, const QString& caption, const QStringList& subItems, bool checked);

// Every row takes `checked`.
void CheckAll(QTreeWidget* list, bool checked);

// The captions of the checked rows, or their sub-item `column`, top to bottom.
QStringList CheckedCaptions(const QTreeWidget* list);
QStringList CheckedSubItems(const QTreeWidget* list, int column);

// Replaces `target`'s rows with copies of `source`'s (captions, sub-items, icons, check states).
void CopyRows(const QTreeWidget* source, QTreeWidget* target);

}  // namespace fileslist
