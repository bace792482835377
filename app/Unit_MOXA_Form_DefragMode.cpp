/*
 * A modal, borderless dialog with two pages. The first page chooses between defragmenting and
 * analysing only. The second page picks the kind of defragmentation. Every choice, and the cancel
 * button, goes through Choose, which stores a code and closes the dialog. done is overridden, so
 * the dialog always ends with the last stored code, however it is closed. Each showing resets the
 * dialog to the first page.
 */
#include "Unit_MOXA_Form_DefragMode.h"

#include <QLabel>
#include <QStackedWidget>

#include "BorderlessWindow.h"
#include "ImageButton.h"
#include "WindowStyle.h"

TForm_MOXA_DefragMode::TForm_MOXA_DefragMode(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_MOXA_DefragMode"));
  setWindowTitle(QStringLiteral("碎片整理模式"));
  setModal(true);
  // The 380×430 size here is repeated in the panel's geometry below. Keep the two in step.
  MakeBorderless(this, 380, 430);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel_MOXA_DefragMode_BG"));
  panel->setGeometry(0, 0, 380, 430);
  Image_MOXA_DefragMode_BG =
      new WindowBackground(QStringLiteral("Image_MOXA_DefragMode_BG"), QStringLiteral(":/pictures/mode_background.svg"), panel);

  JvImageBn_MOXA_BackDM = new ImageButton(QStringLiteral("JvImageBn_MOXA_BackDM"),
                                          QStringLiteral(":/pictures/button_back.svg"), QStringLiteral("返回"), panel);
  JvImageBn_MOXA_BackDM->move(306, 10);
  JvImageBn_MOXA_CancelDM = new ImageButton(QStringLiteral("JvImageBn_MOXA_CancelDM"),
                                            QStringLiteral(":/pictures/button_close.svg"), QStringLiteral("取消"), panel);
  JvImageBn_MOXA_CancelDM->move(340, 10);

  JPL_DM = new QStackedWidget(panel);
  JPL_DM->setObjectName(QStringLiteral("JPL_DM"));
  JPL_DM->setGeometry(1, 44, 378, 380);

  // Both pages are created without a parent. addWidget on JPL_DM reparents them, so the stack owns
  // them.
  JSP_MOXA_DM_SelMode = new QWidget;
  JSP_MOXA_DM_SelMode->setObjectName(QStringLiteral("JSP_MOXA_DM_SelMode"));
  auto* header = new QLabel(QStringLiteral("请选择要进行的操作"), JSP_MOXA_DM_SelMode);
  header->setObjectName(QStringLiteral("JvImage1"));
  header->setGeometry(29, 24, 320, 24);
  window_style::MakeHeading(header);
  auto* headerNote = new QLabel(QStringLiteral("Choose what the pass does"), JSP_MOXA_DM_SelMode);
  headerNote->setGeometry(29, 48, 320, 18);
  window_style::MakeNote(headerNote);
  JvImage_MOXA_DM = new ImageButton(QStringLiteral("JvImage_MOXA_DM"), QStringLiteral(":/pictures/mode_defrag.svg"),
                                    QStringLiteral("碎片整理"), JSP_MOXA_DM_SelMode);
  JvImage_MOXA_DM->move(29, 88);
  JvImage_MOXA_DM_Analyze = new ImageButton(QStringLiteral("JvImage_MOXA_DM_Analyze"),
                                            QStringLiteral(":/pictures/mode_analyze.svg"), QStringLiteral("仅分析"),
                                            JSP_MOXA_DM_SelMode);
  JvImage_MOXA_DM_Analyze->move(29, 204);

  JSP_MOXA_DM_SelDMMode = new QWidget;
  JSP_MOXA_DM_SelDMMode->setObjectName(QStringLiteral("JSP_MOXA_DM_SelDMMode"));
  JvImageBn_MOXA_InteDM = new ImageButton(QStringLiteral("JvImageBn_MOXA_InteDM"),
                                          QStringLiteral(":/pictures/mode_intelligent.svg"), QStringLiteral("智能整理"),
                                          JSP_MOXA_DM_SelDMMode);
  JvImageBn_MOXA_InteDM->move(29, 24);
  JvImageBn_MOXA_FastDM = new ImageButton(QStringLiteral("JvImageBn_MOXA_FastDM"),
                                          QStringLiteral(":/pictures/mode_fast.svg"), QStringLiteral("快速整理"),
                                          JSP_MOXA_DM_SelDMMode);
  JvImageBn_MOXA_FastDM->move(29, 140);
  JvImageBn_MOXA_DepthDM = new ImageButton(QStringLiteral("JvImageBn_MOXA_DepthDM"),
                                           QStringLiteral(":/pictures/mode_depth.svg"), QStringLiteral("深度整理"),
                                           JSP_MOXA_DM_SelDMMode);
  JvImageBn_MOXA_DepthDM->move(29, 256);
  // Two 1-pixel lines at y 124 and 240 fall between the three buttons placed at y 24, 140 and 256.
  for (int y : {124, 240}) {
    auto* divider = new QWidget(JSP_MOXA_DM_SelDMMode);
    divider->setGeometry(49, y, 280, 1);
    divider->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
  }

  JPL_DM->addWidget(JSP_MOXA_DM_SelMode);
  JPL_DM->addWidget(JSP_MOXA_DM_SelDMMode);

  // Choosing to defragment only opens the second page. The actual code is chosen there.
  connect(JvImage_MOXA_DM, &QAbstractButton::clicked, this, [this] { JPL_DM->setCurrentWidget(JSP_MOXA_DM_SelDMMode); });
  connect(JvImageBn_MOXA_BackDM, &QAbstractButton::clicked, this, [this] {
    // On the first page, Back does nothing and does not close the dialog.
    if (JPL_DM->currentWidget() != JSP_MOXA_DM_SelMode) JPL_DM->setCurrentWidget(JSP_MOXA_DM_SelMode);
  });
  connect(JvImageBn_MOXA_FastDM, &QAbstractButton::clicked, this, [this] { Choose(kCodeFast); });
  connect(JvImageBn_MOXA_DepthDM, &QAbstractButton::clicked, this, [this] { Choose(kCodeDepth); });
  connect(JvImageBn_MOXA_InteDM, &QAbstractButton::clicked, this, [this] { Choose(kCodeIntelligent); });
  connect(JvImage_MOXA_DM_Analyze, &QAbstractButton::clicked, this, [this] { Choose(kCodeAnalyze); });
  // Cancel is a choice like the others. It closes through Choose with kCodeCancel, not through
  // reject.
  connect(JvImageBn_MOXA_CancelDM, &QAbstractButton::clicked, this, [this] { Choose(kCodeCancel); });

  ShapeToBackground(this, Image_MOXA_DefragMode_BG);
}

void TForm_MOXA_DefragMode::showEvent(QShowEvent* event) {
  // Each showing starts on the first page, even if the last showing ended on the second.
  JPL_DM->setCurrentWidget(JSP_MOXA_DM_SelMode);
  QDialog::showEvent(event);
}

// The code is stored before done is called, so the override below can pass it on.
void TForm_MOXA_DefragMode::Choose(int code) {
  chosenCode_ = code;
  done(code);
}

// The argument is ignored. Escape or reject() ends the dialog with the last code Choose stored,
// not with QDialog::Rejected.
void TForm_MOXA_DefragMode::done(int) { QDialog::done(chosenCode_); }
