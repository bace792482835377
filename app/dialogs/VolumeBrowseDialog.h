// The add-files and add-folder dialogs: they browse inside the listed volumes (on Linux the drive
// table's images, which the host's own file dialog cannot see).
#pragma once

#include <QDialog>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

class VolumeBrowseDialog final : public QDialog {
  Q_OBJECT
 public:
  enum class Choose { Files, Folder };
  VolumeBrowseDialog(Choose what, QWidget* parent);

  // Full paths of the chosen files ("C:\Data\a.txt"), in the list's order; empty when cancelled.
  static QStringList ChooseFiles(QWidget* parent);
  // The chosen folder ("C:\Data" or a root "D:\"); empty when cancelled.
  static QString ChooseFolder(QWidget* parent);

  QStringList Chosen() const;

 private:
  void Expand(QTreeWidgetItem* folder);
  Choose what_;
  QTreeWidget* tree_;
};
