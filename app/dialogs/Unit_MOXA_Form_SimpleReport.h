// TForm_MOXA_SDR: the summary shown when a defragmentation pass ends: the volumes worked on, the
// number of files combined and the time taken. Result 6 opens the report page, 1 only closes; so
// does every close that is not a button's choice (Escape, the window manager).
#pragma once

#include <QDialog>

class ImageButton;
class QLabel;
class WindowBackground;
#include "bridge/Unit_QZ_Exp.h"

class TForm_MOXA_SDR final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kCodeOk = 1;
  static constexpr int kCodeViewReport = 6;

  TForm_MOXA_SDR(const QZ_Exp& library, QWidget* parent = nullptr);
  // The elapsed-time text of the pass, handed in right before the dialog is shown.
  void SetTotalTime(const QString& text) { totalTimeText_ = text; }
  // A stopped pass is headed as stopped; one that ran to its end, as finished. A power-off that
  // failed adds its line (none when empty).
  void SetEnding(bool stopped, const QString& powerOffFailure) {
    stopped_ = stopped;
    powerOffFailure_ = powerOffFailure;
  }
  int ChosenCode() const { return chosenCode_; }
  void done(int result) override;

  WindowBackground* Image_MOXA_SDR_BG;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label_MOXA_SDR_ThankYou;
  QLabel* Label_MOXA_SDR_Volumes;
  QLabel* Label_MOXA_SDR_DefragFilesNum;
  QLabel* Label_MOXA_SDR_TotalTime;
  QLabel* Label_MOXA_SDR_PowerOff;  // why the computer stayed on, when it was asked to switch off
  ImageButton* JvImageBn_MOXA_SDR_ViewDefragReport;
  ImageButton* JvImageBn_MOXA_SDR_OK;
  ImageButton* JvImageBn_SDR_Min;
  ImageButton* JvImageBn_SDR_Close;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Choose(int code);
  const QZ_Exp& library_;
  int chosenCode_ = 0;
  QString totalTimeText_;
  bool stopped_ = false;
  QString powerOffFailure_;
};
