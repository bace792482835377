/*
 * Shows the volumes as a tree that is filled in only as it is opened. The constructor adds one
 * root per volume from ReadVolumes, each marked as having children. Expanding a folder lists its
 * entries once through program_drives::ListFolder. Each item keeps its full path, whether it is a
 * folder and whether it has been listed in its data roles. Chosen keeps the selected items of the
 * kind the mode asks for, and the static helpers run the dialog modally and return those paths.
 */
#include "dialogs/VolumeBrowseDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "system/ProgramDrives.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/WindowStyle.h"

namespace {

// The entry's full path, as built in Expand.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;
// Set once a folder's entries have been added, so collapsing and reopening it does not add them
// twice.
constexpr int kListedRole = Qt::UserRole + 2;

QTreeWidgetItem* AddEntry(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& name, const QString& path,
                          bool folder, const QString& size) {
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, name);
  item->setText(1, size);
  item->setData(0, kPathRole, path);
  item->setData(0, kFolderRole, folder);
  // The indicator lets a folder not yet listed be expanded at all; Expand removes it when the
  // folder turns out empty.
  if (folder) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

}  // namespace

VolumeBrowseDialog::VolumeBrowseDialog(Choose what, QWidget* parent) : QDialog(parent), what_(what) {
  setWindowTitle(what == Choose::Files ? QStringLiteral("添加文件") : QStringLiteral("添加目录"));
  FrameStandardDialog(this);
  resize(520, 420);
  auto* layout = new QVBoxLayout(this);
  // Borderless like every window of the program: the caption stands inside.
  auto* caption = new QLabel(windowTitle(), this);
  caption->setObjectName(QStringLiteral("Label_Browse_Caption"));
  window_style::MakeHeading(caption);
  DragWindowBy(caption);
  layout->addWidget(caption);
  auto* hint = new QLabel(
      what == Choose::Files ? QStringLiteral("选择要整理的文件（可多选）：") : QStringLiteral("选择要整理的目录："),
      this);
  layout->addWidget(hint);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小")});
  tree_->setColumnWidth(0, 360);
  // Files mode lets several files be picked together; folder mode allows only one.
  tree_->setSelectionMode(what == Choose::Files ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
  layout->addWidget(tree_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::itemExpanded, this, &VolumeBrowseDialog::Expand);

  for (const VolumeFound& volume : ReadVolumes()) AddEntry(nullptr, tree_, volume.root, volume.root, true, QString());
}

void VolumeBrowseDialog::Expand(QTreeWidgetItem* folder) {
  if (folder->data(0, kListedRole).toBool()) return;
  // Marked before listing, so a folder is listed at most once, even when the listing finds
  // nothing.
  folder->setData(0, kListedRole, true);
  QString path = folder->data(0, kPathRole).toString();
  // A root such as "D:\" already ends in the separator. "C:\Data" becomes "C:\Data\", and its
  // child "a.txt" then gets the path "C:\Data\a.txt".
  if (!path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('\\');
  for (const auto& entry : program_drives::ListFolder(ToEngineText(path).toStdString())) {
    // Folder mode shows only folders; files mode shows both, so the user can walk down to the
    // files.
    if (!entry.folder && what_ == Choose::Folder) continue;
    const QString name = FromEngineText(entry.name.c_str());
    AddEntry(folder, tree_, name, path + name, entry.folder,
             entry.folder ? QString() : SizeText(static_cast<std::int64_t>(entry.size)));
  }
  // Takes the expand arrow off a folder that holds nothing to show in this mode.
  if (folder->childCount() == 0) folder->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

QStringList VolumeBrowseDialog::Chosen() const {
  QStringList chosen;
  for (QTreeWidgetItem* item : tree_->selectedItems()) {
    const bool folder = item->data(0, kFolderRole).toBool();
    // Keeps files in files mode and folders in folder mode; a folder selected while choosing files
    // is left out.
    if ((what_ == Choose::Files) != folder) chosen << item->data(0, kPathRole).toString();
  }
  return chosen;
}

QStringList VolumeBrowseDialog::ChooseFiles(QWidget* parent) {
  VolumeBrowseDialog dialog(Choose::Files, parent);
  return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : QStringList();
}

QString VolumeBrowseDialog::ChooseFolder(QWidget* parent) {
  VolumeBrowseDialog dialog(Choose::Folder, parent);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.Chosen();
  // Empty when the dialog was accepted with nothing selected.
  return chosen.isEmpty() ? QString() : chosen.first();
}
