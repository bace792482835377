// StatusPage: step 2 of the main window, where the user watches a pass: the cluster map with its
// two bands and legend, the counters, the progress bar and the elapsed time, the stop button and
// the choice to switch the computer off afterwards. The page shows what it is given; the main
// window keeps the pass's clock and progress and wires the buttons.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

class Image32;
class ImageButton;
class QSvgWidget;

class StatusPage final : public QWidget {
  Q_OBJECT
 public:
  StatusPage();

  void ShowScanFile(const QString& text);
  void ShowScannedCount(qint64 count);
  void ShowAnalyzedCount(qint64 count);
  void ShowMoveLabels(qint64 moved, qint64 from, qint64 to, qint64 length);
  // The counters as they stand when a pass ends: the labels during a pass follow only every 50th
  // file, so the last values would otherwise never show.
  void ShowFinalCounts(qint64 analyzed, qint64 moved);
  // The counters and move labels as before any pass, so a new pass never shows the last one's.
  void ResetCounts();

  // ---- Components (names as the window definition gives them) -----------------------------------
  Image32* Image32_Grid;
  Image32* Image32_Cingulum;
  Image32* Image32_Grid_Cingulum;
  QSvgWidget* Image32_Grid_InitShow;
  QWidget* Panel_DD_TIP_BG;
  QLabel* Label_MOXA_ScanFile;
  QLabel* Label_MOXA_Scaned;
  QLabel* Label_MOXA_Analyzed;
  QLabel* Label_MOXA_MovedFilesCount;
  QLabel* Label_MOXA_MovedCluster;
  QLabel* Label_MOXA_ToCluster;
  QLabel* Label_MOXA_MovedLen;
  QLabel* Label_MOXA_ElapsedTime;
  QProgressBar* PBar_MOXA_Defrag;
  QTimer* Timer_MOXA_ElapsedTime;
  ImageButton* JvImageBn_MOXA_StopDefrag;
  QCheckBox* RCB_MOXA_TurnOffPC;
  QLabel* Label_MOXA_ViewReport;
};
