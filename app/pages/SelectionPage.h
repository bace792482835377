// SelectionPage: step 1 of the main window, where the user chooses what to defragment. Two pages on
// the left (the volumes; the volumes with files and folders added by hand), the disk information
// of the volume clicked last on the right, and the start button. The page keeps the list of
// volumes and their information lines; the main window reads the checked targets and starts a pass.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QStackedWidget>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

#include "bridge/Unit_Korvalis_FF_ClassMid.h"

class ImageButton;
class QChartView;
class QPieSeries;
struct VolumeFound;

class SelectionPage final : public QWidget {
  Q_OBJECT
 public:
  // `mid` tells whether a pass runs and keeps the volumes found.
  explicit SelectionPage(TMOXA_ClassMid& mid);

  // The state of the window's first showing: the logo in the information panel, the volume page.
  void ShowFirstState();
  // Reads the volumes and lists them; only while no pass runs.
  void FillVolumeList();
  // The volumes read (by the window, or by a pass's worker) replace the list's rows, and the files
  // page's volume rows too when its refresh button asked.
  void ShowVolumes(const QList<VolumeFound>& volumes);
  // The refresh buttons: at once, or while a pass runs through VolumesWanted.
  void RefreshDrives();  // JvImageBn_MOXA_RefreshDrives
  void RefreshDrivesOnFilesPage();
  void OpenFilesAndFoldersPage();
  // The dialogs' results: checked rows for paths not listed yet; false while a pass runs.
  bool AddFilePaths(const QStringList& paths);
  bool AddFolderPath(const QString& folder);
  void RemoveSelectedFiles();
  void RemoveAllFiles();
  void ShowDiskInformation(QTreeWidget* volumeList);
  // The checked volumes of the page shown, and on the files page the checked files and folders.
  QStringList CheckedTargets() const;
  // One information line per listed volume, in the list's order (common::DriveInfoLine).
  const QStringList& DriveInformation() const { return driveInformation_; }

  // ---- Components (names as the window definition gives them) -----------------------------------
  ImageButton* JvImageBn_MOXA_StartDefrag;
  QStackedWidget* JPL_MOXA_DM_Left;
  QWidget* JSP_MOXA_MD_L_Volume;
  QWidget* JSP_MOXA_MD_L_VolumeFile;
  QTreeWidget* RzListView_MOXA_Volume;
  QCheckBox* CBox_MOXA_SelAllDrives;
  ImageButton* JvImageBn_MOXA_RefreshDrives;
  ImageButton* JvImageBn_MOXA_AddFoldersFiles;
  QTreeWidget* RzListView_MOXA_F_Volume;
  QTreeWidget* RzListView_MOXA_F_FileFolder;
  QMenu* PopupMenu_MOXA_AddFiles;
  QCheckBox* CBox_MOXA_VF_SelAllDrives;
  ImageButton* JvImageBn_MOXA_VF_RefreshDrives;
  ImageButton* JvImageBn_MOXA_VF_AddFiles;
  ImageButton* JvImageBn_MOXA_VF_AddFolders;
  ImageButton* JvImageBn_MOXA_VF_BackToVolumes;
  QStackedWidget* JPL_MOXA_DINFO;
  QWidget* JSP_MOXA_DINFO_Logo;
  QWidget* JSP_MOXA_DINFO_Info;
  QLabel* Label_MOXA_DINFO_Drive;
  QLabel* Label_MOXA_DINFO_FileSystem;
  QLabel* Label_MOXA_DINFO_USpace;
  QLabel* Label_MOXA_DINFO_FSpace;
  QLabel* Label_MOXA_DINFO_CSpace;
  QChartView* Chart_MOXA_DiskSpace;
  QPieSeries* DiskSpaceSeries;

 signals:
  // A refresh button was pressed while a pass runs: the volumes are to be read by its worker.
  void VolumesWanted();

 private:
  void Refresh(bool filesPage);
  void AddVolumeRow(const VolumeFound& volume);
  void ChooseFiles();
  void ChooseFolder();

  TMOXA_ClassMid& mid_;
  QStringList driveInformation_;
  bool refreshFilesPage_ = false;  // a refresh from the files page waits for its volumes
};
