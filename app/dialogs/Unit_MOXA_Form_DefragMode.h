// TForm_MOXA_DefragMode: the mode dialog the start button shows. First page: defragment or
// analyse only; second page: intelligent, fast or depth. Its modal result is the code of the
// button that closed it; closed any other way (Escape, the window manager) it is cancel.
#pragma once

#include <QDialog>

class ImageButton;
class QStackedWidget;
class QWidget;
class WindowBackground;

class TForm_MOXA_DefragMode final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kCodeAnalyze = 1;
  static constexpr int kCodeFast = 6;
  static constexpr int kCodeDepth = 8;
  static constexpr int kCodeCancel = 9;
  static constexpr int kCodeIntelligent = 10;

  explicit TForm_MOXA_DefragMode(QWidget* parent = nullptr);
  int ChosenCode() const { return chosenCode_; }

  // Every close that is not a button's choice: cancel.
  void done(int result) override;

  WindowBackground* Image_MOXA_DefragMode_BG;
  ImageButton* JvImageBn_MOXA_CancelDM;
  ImageButton* JvImageBn_MOXA_BackDM;
  QStackedWidget* JPL_DM;
  QWidget* JSP_MOXA_DM_SelMode;
  QWidget* JSP_MOXA_DM_SelDMMode;
  ImageButton* JvImage_MOXA_DM;
  ImageButton* JvImage_MOXA_DM_Analyze;
  ImageButton* JvImageBn_MOXA_InteDM;
  ImageButton* JvImageBn_MOXA_FastDM;
  ImageButton* JvImageBn_MOXA_DepthDM;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Choose(int code);
  int chosenCode_ = 0;
};
