// A folder tree of file paths: each path ("C:\Data\a.txt") hangs under its volume and folders.
#pragma once

#include <QHash>
#include <QString>
#include <QTreeWidget>

class TTreeView_Fileslist final : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TTreeView_Fileslist(QWidget* parent = nullptr);
  // Adds the path's file under its folders, creating the folders on the way.
  QTreeWidgetItem* AddPath(const QString& path, const QString& note = {});
  void Clear();

 private:
  QTreeWidgetItem* Folder(const QString& folderPath);
  QHash<QString, QTreeWidgetItem*> folders_;
};
