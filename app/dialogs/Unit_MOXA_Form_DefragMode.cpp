/*
 * Builds the two-page mode dialog and turns each choice into the dialog's result code. The stacked
 * widget starts every showing on the first page. The defragment button turns to the second page,
 * and back returns to the first. Every choosing button, and cancel, goes through Choose, which
 * records the code and closes the dialog with it. done is overridden so that any other close that
 * reaches it becomes cancel, and ChosenCode then equals the result that exec returns.
 */
#include "dialogs/Unit_MOXA_Form_DefragMode.h"

#include <QLabel>
#include <QStackedWidget>

#include "widgets/BorderlessWindow.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

TForm_MOXA_DefragMode::TForm_MOXA_DefragMode(QWidget* parent) : QDialog(parent) {
  QWidget* panel = SetUpDialogFrame(this, "Form_MOXA_DefragMode", QStringLiteral("碎片整理模式"), 380, 430,
                                    "Panel_MOXA_DefragMode_BG");
  Image_MOXA_DefragMode_BG = new WindowBackground(QStringLiteral("Image_MOXA_DefragMode_BG"),
                                                  QStringLiteral(":/pictures/mode_background.svg"), panel);

  JvImageBn_MOXA_BackDM =
      AddImageButton("JvImageBn_MOXA_BackDM", "button_back.svg", QStringLiteral("返回"), panel, 306, 10);
  JvImageBn_MOXA_CancelDM =
      AddImageButton("JvImageBn_MOXA_CancelDM", "button_close.svg", QStringLiteral("取消"), panel, 340, 10);

  // The two pages are created without a parent. addWidget below makes the stack their parent.
  JPL_DM = new QStackedWidget(panel);
  JPL_DM->setObjectName(QStringLiteral("JPL_DM"));
  JPL_DM->setGeometry(1, 44, 378, 380);

  JSP_MOXA_DM_SelMode = new QWidget;
  JSP_MOXA_DM_SelMode->setObjectName(QStringLiteral("JSP_MOXA_DM_SelMode"));
  auto* header = new QLabel(QStringLiteral("请选择要进行的操作"), JSP_MOXA_DM_SelMode);
  header->setObjectName(QStringLiteral("JvImage1"));
  header->setGeometry(29, 24, 320, 24);
  window_style::MakeHeading(header);
  auto* headerNote = new QLabel(QStringLiteral("请选择本次要进行的操作"), JSP_MOXA_DM_SelMode);
  headerNote->setGeometry(29, 48, 320, 18);
  window_style::MakeNote(headerNote);
  JvImage_MOXA_DM =
      AddImageButton("JvImage_MOXA_DM", "mode_defrag.svg", QStringLiteral("碎片整理"), JSP_MOXA_DM_SelMode, 29, 88);
  JvImage_MOXA_DM_Analyze = AddImageButton("JvImage_MOXA_DM_Analyze", "mode_analyze.svg", QStringLiteral("仅分析"),
                                           JSP_MOXA_DM_SelMode, 29, 204);

  JSP_MOXA_DM_SelDMMode = new QWidget;
  JSP_MOXA_DM_SelDMMode->setObjectName(QStringLiteral("JSP_MOXA_DM_SelDMMode"));
  JvImageBn_MOXA_InteDM = AddImageButton("JvImageBn_MOXA_InteDM", "mode_intelligent.svg", QStringLiteral("智能整理"),
                                         JSP_MOXA_DM_SelDMMode, 29, 24);
  JvImageBn_MOXA_FastDM = AddImageButton("JvImageBn_MOXA_FastDM", "mode_fast.svg", QStringLiteral("快速整理"),
                                         JSP_MOXA_DM_SelDMMode, 29, 140);
  JvImageBn_MOXA_DepthDM = AddImageButton("JvImageBn_MOXA_DepthDM", "mode_depth.svg", QStringLiteral("深度整理"),
                                          JSP_MOXA_DM_SelDMMode, 29, 256);
  // Thin lines in the gaps below the first two of the three mode buttons, which sit at y 24, 140
  // and 256.
  for (int y : {124, 240}) {
    auto* divider = new QWidget(JSP_MOXA_DM_SelDMMode);
    divider->setGeometry(49, y, 280, 1);
    divider->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
  }

  // Added in this order, so the choice page is index 0 and stays current until a button turns the
  // page.
  JPL_DM->addWidget(JSP_MOXA_DM_SelMode);
  JPL_DM->addWidget(JSP_MOXA_DM_SelDMMode);

  // The defragment button only turns the page; the result is decided on the second page.
  connect(JvImage_MOXA_DM, &QAbstractButton::clicked, this,
          [this] { JPL_DM->setCurrentWidget(JSP_MOXA_DM_SelDMMode); });
  connect(JvImageBn_MOXA_BackDM, &QAbstractButton::clicked, this, [this] {
    // Back acts only on the second page. On the first page it does nothing, and it never closes
    // the dialog.
    if (JPL_DM->currentWidget() != JSP_MOXA_DM_SelMode) JPL_DM->setCurrentWidget(JSP_MOXA_DM_SelMode);
  });
  connect(JvImageBn_MOXA_FastDM, &QAbstractButton::clicked, this, [this] { Choose(kCodeFast); });
  connect(JvImageBn_MOXA_DepthDM, &QAbstractButton::clicked, this, [this] { Choose(kCodeDepth); });
  connect(JvImageBn_MOXA_InteDM, &QAbstractButton::clicked, this, [this] { Choose(kCodeIntelligent); });
  connect(JvImage_MOXA_DM_Analyze, &QAbstractButton::clicked, this, [this] { Choose(kCodeAnalyze); });
  // Cancel gives kCodeCancel, the same code that Escape or the window manager's close ends with
  // through done.
  connect(JvImageBn_MOXA_CancelDM, &QAbstractButton::clicked, this, [this] { Choose(kCodeCancel); });

  ShapeToBackground(this, Image_MOXA_DefragMode_BG);
}

void TForm_MOXA_DefragMode::showEvent(QShowEvent* event) {
  // Each showing starts on the first page, even when the last showing closed on the second.
  JPL_DM->setCurrentWidget(JSP_MOXA_DM_SelMode);
  QDialog::showEvent(event);
}

void TForm_MOXA_DefragMode::Choose(int code) {
  chosenCode_ = code;
  // The base class's done is named explicitly. A plain done(code) would reach the override below
  // and turn every choice into cancel.
  QDialog::done(code);
}

// The argument is ignored: reject from Escape, and any other path that reaches done, ends as
// kCodeCancel through Choose.
void TForm_MOXA_DefragMode::done(int) { Choose(kCodeCancel); }
