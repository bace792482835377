// TForm_MOXA_Settings: the settings window. Its one tab, "任务计划", has the program started by the
// system's scheduler daily, weekly or monthly from a start date and time. The choice is kept in
// the first line of "MOXA_Settings.cfg" in the settings folder (beside a portable program, else the
// user's; common/ProgramPaths.h); every showing reads it again, and OK
// writes it and replaces the scheduled task when the line has changed.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/TaskScheduler.h"

class ImageButton;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QTabWidget;
class QTimeEdit;
class QWidget;
class WindowBackground;

// What the settings window reaches outside itself; the tests replace every part.
struct SettingsEnvironment {
  std::shared_ptr<vornel::common::TaskScheduler> scheduler;  // none: scheduled starts are unavailable
  QString programPath;                                       // the program file the task starts
  QString programFolder;                                     // holds the settings file
  std::function<QDateTime()> now;                            // the defaults' date and time
  std::function<void(int milliseconds)> sleep;               // the pause between deleting and adding

  // The running program's path, the local clock and a real pause; settings in `programFolder`.
  static SettingsEnvironment ForProgram(const QString& programFolder,
                                        std::shared_ptr<vornel::common::TaskScheduler> scheduler);
};

class TForm_MOXA_Settings final : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_MOXA_Settings(SettingsEnvironment environment, QWidget* parent = nullptr);

  // Schedule kinds of the settings line.
  static constexpr int kKindNone = 0;
  static constexpr int kKindDaily = 1;
  static constexpr int kKindWeekly = 2;
  static constexpr int kKindMonthly = 3;

  // ---- Handlers ---------------------------------------------------------------------------------
  void LoadSettings();  // on every showing
  void SaveSettings();  // JvImage_MOXA_Settings_OK
  // The settings line as the window shows it now.
  QString BuildSettingsLine() const;

  // ---- Fields, set once at creation; SettingsLines and ChosenBox change with the window's use ------
  QString ProgramPath;             // the program file's full path
  QString SettingsPath;            // the settings folder's "MOXA_Settings.cfg"
  QString TaskName;                // "MOXA_Defrag"
  QStringList SettingsLines;       // the settings file's lines as last loaded, changed by a save
  QCheckBox* ChosenBox = nullptr;  // the box the choice handler remembers as chosen

  // ---- Components (names as the window definition gives them) -------------------------------------
  QWidget* Panel_MOXA_Settings_BG;
  WindowBackground* Image_MOXA_Settings_BG;
  ImageButton* JvImageBn_MOXA_Settings_Close;
  ImageButton* JvImage_MOXA_Settings_OK;
  ImageButton* JvImage_MOXA_Settings_Cancel;
  QTabWidget* PageControl_MOXA_Settings;
  QWidget* TabSheet_MOXA_SETTINGS_SCH;
  QGroupBox* RzGroupBox1;
  QCheckBox* RButton_MOXA_Settings_SCH_Daily;
  QCheckBox* RButton_MOXA_Settings_SCH_Weekly;
  QCheckBox* RButton_MOXA_Settings_SCH_Monthly;
  QLabel* Label1;
  QDateEdit* RDTEdit_MOXA_Settings_SCH_Date;
  QTimeEdit* RDTEdit_MOXA_Settings_SCH_Time;
  // Says that a start in the past first runs at the next time the repeat matches.
  QLabel* Label_MOXA_Settings_PastStart;
  // One line about a scheduler that is missing or that failed at the last save; empty otherwise.
  QLabel* Label_MOXA_Settings_Status;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The three boxes act as one choice (ChosenBox); every change of a box, the user's or the
  // program's, runs this.
  void ChoiceChanged(QCheckBox* sender);
  // Reads the first settings line into the window; false when it cannot be read back.
  bool ApplySettingsLine(const QString& line);
  int CheckedKind() const;
  bool AskToSave();
  // Deletes the task and adds the one the window shows; failures go to the log and the status line.
  void ReplaceTask();
  // The failure of the save just made, in a message box of the program's style.
  void ReportFailure();
  bool WriteSettingsFile();
  void ShowStatus();
  void ShowWhetherStartIsPast();

  SettingsEnvironment environment_;
  // Why the last save could not schedule or write, for the status line of the next showing.
  QString lastFailure_;
};
