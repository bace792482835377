/*
 * Builds the selection step and keeps the volume data that goes with it. Volumes arrive as
 * VolumeFound entries through ShowVolumes. It rebuilds the volume list's rows, mid_.DriveList and
 * driveInformation_ in one loop, so row n, root n and information line n all describe the same
 * volume. The files page copies the volume rows and adds checked rows for files and folders picked
 * by hand, and CheckedTargets reads whichever left page is shown. A refresh asked for while
 * mid_.Busy is sent out through VolumesWanted instead of being read here, and ShowDiskInformation
 * splits a stored line on '|' to fill the labels and the pie chart.
 */
#include "pages/SelectionPage.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QPieSeries>
#include <QSvgWidget>
#include <utility>

#include "common/SizeText.h"
#include "dialogs/VolumeBrowseDialog.h"
#include "pages/TListView_Fileslist.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

namespace {

// The five column captions used by both volume lists; AddVolumeList gives the first four fixed
// widths and the caller supplies the last one.
const QStringList kVolumeCaptions = {QStringLiteral("卷标"), QStringLiteral("文件系统"), QStringLiteral("容量"),
                                     QStringLiteral("空闲空间"), QStringLiteral("% 空闲")};

// Body-styled label at a fixed place; the height defaults to 20 pixels for a single text line.
QLabel* AddLabel(const QString& text, QWidget* parent, int x, int y, int width, int height = 20) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, width, height);
  window_style::MakeBody(label);
  return label;
}

// Both volume lists get the same columns and 20-pixel icons and differ only in the last width (77
// or 81). The fifth header is centred to match the percent cells that AddVolumeRow centres.
QTreeWidget* AddVolumeList(const char* name, QWidget* parent, int lastWidth) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  fileslist::SetUpList(list, kVolumeCaptions, {80, 70, 90, 80, lastWidth});
  list->headerItem()->setTextAlignment(4, Qt::AlignCenter);
  list->setIconSize(QSize(20, 20));
  return list;
}

}  // namespace

SelectionPage::SelectionPage(TMOXA_ClassMid& mid) : mid_(mid) {
  setObjectName(QStringLiteral("JSP_MOXA_DefragMode"));
  // The content stands in the same column as the status page's map.
  auto* page = new QWidget(this);
  page->setGeometry(18, 0, 730, 408);
  auto* step1 = AddLabel(QStringLiteral("第1步：从左边列表中选择要进行碎片整理的分区。 "), page, 0, 4, 420);
  auto* step2 = AddLabel(QStringLiteral("第2步：点击 [开始] 即开始碎片整理。 "), page, 0, 24, 420);
  window_style::MakeNote(step1);
  window_style::MakeNote(step2);

  JPL_MOXA_DM_Left = new QStackedWidget(page);
  JPL_MOXA_DM_Left->setObjectName(QStringLiteral("JPL_MOXA_DM_Left"));
  JPL_MOXA_DM_Left->setGeometry(0, 52, 410, 356);

  // Volume page.
  JSP_MOXA_MD_L_Volume = new QWidget;
  JSP_MOXA_MD_L_Volume->setObjectName(QStringLiteral("JSP_MOXA_MD_L_Volume"));
  // The main volume list; its rows, in order, line up with driveInformation_ and mid_.DriveList.
  RzListView_MOXA_Volume = AddVolumeList("RzListView_MOXA_Volume", JSP_MOXA_MD_L_Volume, 77);
  RzListView_MOXA_Volume->setGeometry(0, 0, 405, 246);
  CBox_MOXA_SelAllDrives = new QCheckBox(QStringLiteral("全选"), JSP_MOXA_MD_L_Volume);
  CBox_MOXA_SelAllDrives->setObjectName(QStringLiteral("CBox_MOXA_SelAllDrives"));
  CBox_MOXA_SelAllDrives->setGeometry(4, 258, 64, 24);
  JvImageBn_MOXA_RefreshDrives = AddImageButton("JvImageBn_MOXA_RefreshDrives", "button_refresh.svg",
                                                QStringLiteral("刷新"), JSP_MOXA_MD_L_Volume, 159, 256);
  JvImageBn_MOXA_AddFoldersFiles = AddImageButton("JvImageBn_MOXA_AddFoldersFiles", "button_add_files_folders.svg",
                                                  QStringLiteral("添加文件和文件夹"), JSP_MOXA_MD_L_Volume, 255, 256);
  auto* attention = AddLabel(QStringLiteral("注意："), JSP_MOXA_MD_L_Volume, 0, 298, 48);
  attention->setStyleSheet(QStringLiteral("color: #B45309; font-weight: bold;"));
  auto* note = AddLabel(QStringLiteral("整理一个磁盘卷需要较长的时间。请选择系统盘或经常使用的磁盘卷进行碎片整理。"),
                        JSP_MOXA_MD_L_Volume, 48, 298, 357, 40);
  note->setWordWrap(true);
  window_style::MakeNote(note);

  // Files-and-folders page.
  JSP_MOXA_MD_L_VolumeFile = new QWidget;
  JSP_MOXA_MD_L_VolumeFile->setObjectName(QStringLiteral("JSP_MOXA_MD_L_VolumeFile"));
  RzListView_MOXA_F_Volume = AddVolumeList("RzListView_MOXA_F_Volume", JSP_MOXA_MD_L_VolumeFile, 81);
  RzListView_MOXA_F_Volume->setGeometry(0, 0, 405, 112);
  // Each row shows a short name as its caption, and the full path is passed to AddRow as the only
  // sub-item. ListHasPath and CheckedSubItems both look that path up with index 0.
  RzListView_MOXA_F_FileFolder = new QTreeWidget(JSP_MOXA_MD_L_VolumeFile);
  RzListView_MOXA_F_FileFolder->setObjectName(QStringLiteral("RzListView_MOXA_F_FileFolder"));
  fileslist::SetUpList(RzListView_MOXA_F_FileFolder, {QStringLiteral("文件名"), QStringLiteral("文件路径")}, {80, 321});
  RzListView_MOXA_F_FileFolder->setGeometry(0, 118, 405, 172);
  // A right-click sends customContextMenuRequested with a point in viewport coordinates, which is
  // why the lambda maps through the viewport before popping the menu up at screen coordinates.
  RzListView_MOXA_F_FileFolder->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu_MOXA_AddFiles = new QMenu(this);
  PopupMenu_MOXA_AddFiles->setObjectName(QStringLiteral("PopupMenu_MOXA_AddFiles"));
  // The menu entries call the same handlers as the buttons, so each of them also does nothing
  // while mid_.Busy is set.
  PopupMenu_MOXA_AddFiles->addAction(QStringLiteral("添加目录"), this, &SelectionPage::ChooseFolder);
  PopupMenu_MOXA_AddFiles->addAction(QStringLiteral("添加文件"), this, &SelectionPage::ChooseFiles);
  PopupMenu_MOXA_AddFiles->addAction(QStringLiteral("取消所选"), this, &SelectionPage::RemoveSelectedFiles);
  PopupMenu_MOXA_AddFiles->addAction(QStringLiteral("全部取消"), this, &SelectionPage::RemoveAllFiles);
  connect(RzListView_MOXA_F_FileFolder, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu_MOXA_AddFiles->popup(RzListView_MOXA_F_FileFolder->viewport()->mapToGlobal(at));
  });
  CBox_MOXA_VF_SelAllDrives = new QCheckBox(QStringLiteral("全选"), JSP_MOXA_MD_L_VolumeFile);
  CBox_MOXA_VF_SelAllDrives->setObjectName(QStringLiteral("CBox_MOXA_VF_SelAllDrives"));
  CBox_MOXA_VF_SelAllDrives->setGeometry(4, 296, 64, 22);
  // The way back to the volume page, which the files page otherwise lacks.
  JvImageBn_MOXA_VF_BackToVolumes = AddImageButton("JvImageBn_MOXA_VF_BackToVolumes", "button_back_volumes.svg",
                                                   QStringLiteral("返回磁盘"), JSP_MOXA_MD_L_VolumeFile, 0, 324);
  JvImageBn_MOXA_VF_RefreshDrives = AddImageButton("JvImageBn_MOXA_VF_RefreshDrives", "button_refresh.svg",
                                                   QStringLiteral("刷新"), JSP_MOXA_MD_L_VolumeFile, 123, 324);
  JvImageBn_MOXA_VF_AddFiles = AddImageButton("JvImageBn_MOXA_VF_AddFiles", "button_add_files.svg",
                                              QStringLiteral("添加文件"), JSP_MOXA_MD_L_VolumeFile, 219, 324);
  JvImageBn_MOXA_VF_AddFolders = AddImageButton("JvImageBn_MOXA_VF_AddFolders", "button_add_folder.svg",
                                                QStringLiteral("添加目录"), JSP_MOXA_MD_L_VolumeFile, 315, 324);

  JPL_MOXA_DM_Left->addWidget(JSP_MOXA_MD_L_Volume);
  JPL_MOXA_DM_Left->addWidget(JSP_MOXA_MD_L_VolumeFile);

  // Disk information panel.
  JPL_MOXA_DINFO = new QStackedWidget(page);
  JPL_MOXA_DINFO->setObjectName(QStringLiteral("JPL_MOXA_DINFO"));
  JPL_MOXA_DINFO->setGeometry(420, 0, 310, 300);
  // The logo stays on top of the information stack until the first valid volume click.
  JSP_MOXA_DINFO_Logo = new QSvgWidget(QStringLiteral(":/pictures/disk_info_logo.svg"));
  JSP_MOXA_DINFO_Logo->setObjectName(QStringLiteral("JSP_MOXA_DINFO_Logo"));
  JSP_MOXA_DINFO_Info = new QWidget;
  JSP_MOXA_DINFO_Info->setObjectName(QStringLiteral("JSP_MOXA_DINFO_Info"));
  auto* heading = new QLabel(QStringLiteral("磁盘信息"), JSP_MOXA_DINFO_Info);
  heading->setGeometry(20, 8, 280, 24);
  window_style::MakeHeading(heading);
  Label_MOXA_DINFO_Drive = AddLabel(QString(), JSP_MOXA_DINFO_Info, 20, 44, 300);
  Label_MOXA_DINFO_Drive->setObjectName(QStringLiteral("Label_MOXA_DINFO_Drive"));
  Label_MOXA_DINFO_FileSystem = AddLabel(QString(), JSP_MOXA_DINFO_Info, 20, 68, 300);
  Label_MOXA_DINFO_FileSystem->setObjectName(QStringLiteral("Label_MOXA_DINFO_FileSystem"));
  Label_MOXA_DINFO_CSpace = AddLabel(QString(), JSP_MOXA_DINFO_Info, 20, 92, 300);
  Label_MOXA_DINFO_CSpace->setObjectName(QStringLiteral("Label_MOXA_DINFO_CSpace"));
  Label_MOXA_DINFO_USpace = AddLabel(QString(), JSP_MOXA_DINFO_Info, 40, 116, 280);
  Label_MOXA_DINFO_USpace->setObjectName(QStringLiteral("Label_MOXA_DINFO_USpace"));
  Label_MOXA_DINFO_FSpace = AddLabel(QString(), JSP_MOXA_DINFO_Info, 40, 140, 280);
  Label_MOXA_DINFO_FSpace->setObjectName(QStringLiteral("Label_MOXA_DINFO_FSpace"));
  // The two pictures: the colours of the used and free slices.
  for (const auto& [y, colour] : {std::pair{120, "#0000FF"}, std::pair{144, "#FF00FF"}}) {
    auto* swatch = new QWidget(JSP_MOXA_DINFO_Info);
    // Each swatch sits beside its label: at y 120 next to the used-space label at 116, and at y
    // 144 next to the free-space label at 140. Their colours are the ones ShowDiskInformation
    // gives the slices.
    swatch->setGeometry(20, y, 12, 12);
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(QLatin1String(colour)));
  }
  DiskSpaceSeries = new QPieSeries;
  DiskSpaceSeries->setName(QStringLiteral("磁盘空间"));
  // Qt measures pie angles clockwise from twelve o'clock. A start of 300 and an end of 660 span
  // the full 360 degrees, so the pie is whole but its first slice begins at 300 degrees.
  DiskSpaceSeries->setPieStartAngle(300);
  DiskSpaceSeries->setPieEndAngle(660);
  DiskSpaceSeries->setPieSize(0.95);
  auto* chart = new QChart;
  chart->addSeries(DiskSpaceSeries);
  chart->legend()->hide();
  chart->setBackgroundVisible(false);
  // The chart's margins and its layout's contents margins are both zeroed, so the pie gets as much
  // as possible of the 223 by 80 view.
  chart->setMargins(QMargins(0, 0, 0, 0));
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  Chart_MOXA_DiskSpace = new QChartView(chart, JSP_MOXA_DINFO_Info);
  Chart_MOXA_DiskSpace->setObjectName(QStringLiteral("Chart_MOXA_DiskSpace"));
  Chart_MOXA_DiskSpace->setRenderHint(QPainter::Antialiasing);
  Chart_MOXA_DiskSpace->setGeometry(44, 180, 223, 80);
  Chart_MOXA_DiskSpace->setStyleSheet(QStringLiteral("background: transparent;"));
  JPL_MOXA_DINFO->addWidget(JSP_MOXA_DINFO_Logo);
  JPL_MOXA_DINFO->addWidget(JSP_MOXA_DINFO_Info);

  JvImageBn_MOXA_StartDefrag =
      AddImageButton("JvImageBn_MOXA_StartDefrag", "button_start.svg", QStringLiteral("开始"), page, 580, 356);

  // clicked fires only on a user click, not on setChecked from code, so changing the box in code
  // never rechecks the list.
  connect(CBox_MOXA_SelAllDrives, &QCheckBox::clicked, this,
          [this](bool checked) { fileslist::CheckAll(RzListView_MOXA_Volume, checked); });
  // On the files page, the select-all box checks or clears both the volume rows and the file and
  // folder rows.
  connect(CBox_MOXA_VF_SelAllDrives, &QCheckBox::clicked, this, [this](bool checked) {
    fileslist::CheckAll(RzListView_MOXA_F_Volume, checked);
    fileslist::CheckAll(RzListView_MOXA_F_FileFolder, checked);
  });
  connect(JvImageBn_MOXA_RefreshDrives, &QAbstractButton::clicked, this, &SelectionPage::RefreshDrives);
  connect(JvImageBn_MOXA_VF_RefreshDrives, &QAbstractButton::clicked, this, &SelectionPage::RefreshDrivesOnFilesPage);
  connect(JvImageBn_MOXA_AddFoldersFiles, &QAbstractButton::clicked, this, &SelectionPage::OpenFilesAndFoldersPage);
  connect(JvImageBn_MOXA_VF_BackToVolumes, &QAbstractButton::clicked, this,
          [this] { JPL_MOXA_DM_Left->setCurrentWidget(JSP_MOXA_MD_L_Volume); });
  connect(JvImageBn_MOXA_VF_AddFiles, &QAbstractButton::clicked, this, &SelectionPage::ChooseFiles);
  connect(JvImageBn_MOXA_VF_AddFolders, &QAbstractButton::clicked, this, &SelectionPage::ChooseFolder);
  // Both volume lists share one handler, and the captured list is the one whose current row
  // ShowDiskInformation reads. The row index is checked there against driveInformation_, which is
  // filled in the main list's order.
  for (QTreeWidget* list : {RzListView_MOXA_Volume, RzListView_MOXA_F_Volume}) {
    connect(list, &QTreeWidget::itemClicked, this, [this, list] { ShowDiskInformation(list); });
  }

  // The words a click on a volume fills in (ShowDiskInformation), before any value.
  Label_MOXA_DINFO_Drive->setText(QStringLiteral("磁 盘:\t\t"));
  Label_MOXA_DINFO_FileSystem->setText(QStringLiteral("文件系统：  \t"));
  Label_MOXA_DINFO_USpace->setText(QStringLiteral("已用空间       "));
  Label_MOXA_DINFO_FSpace->setText(QStringLiteral("空闲空间        "));
  Label_MOXA_DINFO_CSpace->setText(QStringLiteral("容量:             "));
}

// Only the two stacks are reset; list contents and the information labels keep whatever they held.
void SelectionPage::ShowFirstState() {
  JPL_MOXA_DINFO->setCurrentWidget(JSP_MOXA_DINFO_Logo);
  JPL_MOXA_DM_Left->setCurrentWidget(JSP_MOXA_MD_L_Volume);
}

// The browse dialogs stand over the main window, as its own children.
void SelectionPage::ChooseFiles() {
  // Busy is checked before the dialog opens, and AddFilePaths checks it again once the dialog has
  // returned.
  if (!mid_.Busy) AddFilePaths(VolumeBrowseDialog::ChooseFiles(window()));
}

void SelectionPage::ChooseFolder() {
  if (!mid_.Busy) AddFolderPath(VolumeBrowseDialog::ChooseFolder(window()));
}

// What is returned depends on the shown page. On the volume page it is only the checked volume
// captions. Otherwise it is the files page's checked volume captions followed by the checked file
// and folder paths.
QStringList SelectionPage::CheckedTargets() const {
  if (JPL_MOXA_DM_Left->currentWidget() == JSP_MOXA_MD_L_Volume)
    return fileslist::CheckedCaptions(RzListView_MOXA_Volume);
  return fileslist::CheckedCaptions(RzListView_MOXA_F_Volume) +
         fileslist::CheckedSubItems(RzListView_MOXA_F_FileFolder, 0);
}

// Reads the volumes on the calling thread; Refresh uses the same path only while mid_.Busy is
// false.
void SelectionPage::FillVolumeList() { ShowVolumes(ReadVolumes()); }

// The rows, the information lines and DriveList are cleared together and refilled in one loop,
// which keeps their indexes aligned. An empty list of volumes leaves all three empty.
void SelectionPage::ShowVolumes(const QList<VolumeFound>& volumes) {
  RzListView_MOXA_Volume->clear();
  driveInformation_.clear();
  mid_.DriveList.clear();
  for (const VolumeFound& volume : volumes) {
    mid_.DriveList << volume.root;
    AddVolumeRow(volume);
  }
  // std::exchange reads the pending flag and clears it in one step. A refresh from the files page
  // therefore rebuilds that page's volume rows once, and a later plain refresh leaves them alone.
  if (std::exchange(refreshFilesPage_, false)) {
    RzListView_MOXA_F_Volume->clear();
    fileslist::CopyRows(RzListView_MOXA_Volume, RzListView_MOXA_F_Volume);
  }
}

// Builds one volume row and, in step with it, the information line that ShowDiskInformation later
// splits on '|'.
void SelectionPage::AddVolumeRow(const VolumeFound& volume) {
  const auto separators = UserSeparators();
  const QString capacity = SizeText(static_cast<std::int64_t>(volume.totalBytes));
  const QString freeText = SizeText(static_cast<std::int64_t>(volume.freeAvailable));
  // The percent column comes from freeAvailable over totalBytes, written with the user's
  // separators.
  const QString percent =
      QString::fromStdString(vornel::common::FreePercentText(volume.freeAvailable, volume.totalBytes, separators));
  QTreeWidgetItem* row =
      fileslist::AddRow(RzListView_MOXA_Volume, volume.root, {volume.fileSystem, capacity, freeText, percent}, false);
  row->setTextAlignment(4, Qt::AlignCenter);
  // The volume counts as the system volume when the system folder's first character, upper-cased,
  // equals the root's first character. Only the folder side is upper-cased, and an empty system
  // folder marks no volume.
  const bool systemVolume = !SystemFolder().isEmpty() && SystemFolder().at(0).toUpper() == volume.root.at(0);
  row->setIcon(
      0, QIcon(systemVolume ? QStringLiteral(":/pictures/drive_system.svg") : QStringLiteral(":/pictures/drive.svg")));
  // The line is appended right after its row, so row n of the list pairs with
  // driveInformation_[n]. Root and file system go through ToEngineText before they become
  // std::string.
  driveInformation_ << QString::fromStdString(vornel::common::DriveInfoLine(
      ToEngineText(volume.root).toStdString(), ToEngineText(volume.fileSystem).toStdString(), volume.freeAvailable,
      volume.totalBytes, volume.totalFree, separators));
}

void SelectionPage::RefreshDrives() { Refresh(false); }

void SelectionPage::RefreshDrivesOnFilesPage() { Refresh(true); }

// The drive queries go to the library, which one thread drives at a time: while a pass runs, its
// worker reads the volumes between two of its steps and hands them back (ShowVolumes).
void SelectionPage::Refresh(bool filesPage) {
  // The flag is OR-ed in, so a files-page request still waiting on the worker is not lost if a
  // volume-page refresh follows before the volumes arrive.
  refreshFilesPage_ = refreshFilesPage_ || filesPage;
  if (mid_.Busy) {
    // While a pass runs nothing is read here; the worker's volumes come back through ShowVolumes,
    // which then honours refreshFilesPage_.
    emit VolumesWanted();
    return;
  }
  ShowVolumes(ReadVolumes());
}

void SelectionPage::OpenFilesAndFoldersPage() {
  // The files page gets a copy of the main list's rows each time it is opened.
  fileslist::CopyRows(RzListView_MOXA_Volume, RzListView_MOXA_F_Volume);
  JPL_MOXA_DM_Left->setCurrentWidget(JSP_MOXA_MD_L_VolumeFile);
}

// A path already listed is skipped, so picking the same file twice adds one row. The caption is
// the last backslash-separated piece, for example a.txt for C:\Data\a.txt, or the whole path when
// the split gives no pieces. The function returns false only when mid_.Busy is set at the start.
bool SelectionPage::AddFilePaths(const QStringList& paths) {
  if (mid_.Busy) return false;
  for (const QString& path : paths) {
    if (!fileslist::ListHasPath(RzListView_MOXA_F_FileFolder, 0, path)) {
      const QStringList pieces = SplitFields(path, '\\');
      fileslist::AddRow(RzListView_MOXA_F_FileFolder, pieces.isEmpty() ? path : pieces.last(), {path}, true);
    }
    // Long choices stay responsive.
    QCoreApplication::processEvents();
  }
  return true;
}

bool SelectionPage::AddFolderPath(const QString& chosen) {
  if (mid_.Busy || chosen.isEmpty()) return false;
  QString folder = chosen;
  if (!folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('\\');
  // A folder that is already listed still returns true; false means only that a pass runs or
  // nothing was chosen.
  if (fileslist::ListHasPath(RzListView_MOXA_F_FileFolder, 0, folder)) return true;
  const QStringList pieces = SplitFields(folder, '\\');
  fileslist::AddRow(RzListView_MOXA_F_FileFolder, (pieces.isEmpty() ? folder : pieces.last()) + QLatin1Char('\\'),
                    {folder}, true);
  return true;
}

void SelectionPage::RemoveSelectedFiles() {
  if (mid_.Busy) return;
  // Deleting a QTreeWidgetItem also takes it out of its tree, so deleting the selection removes
  // those rows.
  qDeleteAll(RzListView_MOXA_F_FileFolder->selectedItems());
}

void SelectionPage::RemoveAllFiles() {
  if (mid_.Busy) return;
  RzListView_MOXA_F_FileFolder->clear();
}

// The panel is left unchanged when no lines are stored, the list has no current item, or the
// item's index falls outside driveInformation_.
void SelectionPage::ShowDiskInformation(QTreeWidget* volumeList) {
  if (driveInformation_.isEmpty() || volumeList->currentItem() == nullptr) return;
  const int index = volumeList->indexOfTopLevelItem(volumeList->currentItem());
  if (index < 0 || index >= driveInformation_.size()) return;
  // The first valid click swaps the logo for the information page.
  if (JPL_MOXA_DINFO->currentWidget() != JSP_MOXA_DINFO_Info) JPL_MOXA_DINFO->setCurrentWidget(JSP_MOXA_DINFO_Info);
  QStringList fields = SplitFields(driveInformation_[index], '|');
  while (fields.size() < 7) fields << QString();
  DiskSpaceSeries->clear();
  // Field 5 is the magenta slice and field 6 the blue one, the colours of the swatches beside the
  // free-space and used-space labels.
  QPieSlice* freeSlice = DiskSpaceSeries->append(QString(), fields[5].toDouble());
  freeSlice->setColor(QColor(0xFF, 0x00, 0xFF));
  freeSlice->setBorderColor(Qt::white);
  QPieSlice* usedSlice = DiskSpaceSeries->append(QString(), fields[6].toDouble());
  usedSlice->setColor(QColor(0x00, 0x00, 0xFF));
  usedSlice->setBorderColor(Qt::white);
  // Each label keeps the prefix the constructor set and appends one field: 0 drive, 1 file system,
  // 3 used, 4 free and 2 capacity.
  Label_MOXA_DINFO_Drive->setText(QStringLiteral("磁 盘:\t\t") + fields[0]);
  Label_MOXA_DINFO_FileSystem->setText(QStringLiteral("文件系统：  \t") + fields[1]);
  Label_MOXA_DINFO_USpace->setText(QStringLiteral("已用空间       ") + fields[3]);
  Label_MOXA_DINFO_FSpace->setText(QStringLiteral("空闲空间        ") + fields[4]);
  Label_MOXA_DINFO_CSpace->setText(QStringLiteral("容量:             ") + fields[2]);
}
