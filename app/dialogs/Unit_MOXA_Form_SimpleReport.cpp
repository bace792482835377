/*
 * Builds and fills the summary shown when a defragmentation pass ends. The constructor places
 * every label and button at fixed positions on a 500 by 292 panel. showEvent rewrites the texts on
 * each showing from three sources: the ending state and total time the caller set, and the
 * library's simple report. SetEnding and SetTotalTime must therefore run before the dialog is
 * shown. Every button and every other way of closing goes through Choose, which records the code
 * that ChosenCode then returns.
 */
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"

#include <QLabel>
#include <array>

#include "bridge/Unit_QZ_Exp.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

namespace {

// Every report line is one row 22 pixels high in the body style; only the position, width and text
// differ between callers.
QLabel* AddLabel(const QString& name, const QString& text, int x, int y, int width, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(x, y, width, 22);
  window_style::MakeBody(label);
  return label;
}

}  // namespace

TForm_MOXA_SDR::TForm_MOXA_SDR(const QZ_Exp& library, QWidget* parent) : QDialog(parent), library_(library) {
  QWidget* panel =
      SetUpDialogFrame(this, "Form_MOXA_SDR", QStringLiteral("简单的碎片整理报告"), 500, 292, "Panel_MOXA_SDR_BG");
  Image_MOXA_SDR_BG = new WindowBackground(QStringLiteral("Image_MOXA_SDR_BG"),
                                           QStringLiteral(":/pictures/summary_background.svg"), panel);

  Label1 = new QLabel(QStringLiteral("报告 "), panel);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(20, 10, 200, 24);
  window_style::MakeHeaderTitle(Label1);
  DragWindowBy(Label1);
  JvImageBn_SDR_Min = AddImageButton("JvImageBn_SDR_Min", "button_min.svg", QStringLiteral("最小化"), panel, 426, 10);
  JvImageBn_SDR_Close =
      AddImageButton("JvImageBn_SDR_Close", "button_close.svg", QStringLiteral("关闭"), panel, 460, 10);

  Label2 = new QLabel(QStringLiteral("碎片整理完成。"), panel);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(30, 60, 440, 26);
  window_style::MakeHeading(Label2);
  // Left empty here; showEvent gives it its text on each showing.
  Label_MOXA_SDR_ThankYou = AddLabel(QStringLiteral("Label_MOXA_SDR_ThankYou"), QString(), 30, 88, 440, panel);
  window_style::MakeNote(Label_MOXA_SDR_ThankYou);
  Label_MOXA_SDR_Volumes =
      AddLabel(QStringLiteral("Label_MOXA_SDR_Volumes"), QStringLiteral("操作分区:"), 30, 128, 440, panel);
  Label_MOXA_SDR_DefragFilesNum =
      AddLabel(QStringLiteral("Label_MOXA_SDR_DefragFilesNum"), QStringLiteral("整理碎片文件:"), 30, 156, 440, panel);
  Label_MOXA_SDR_TotalTime =
      AddLabel(QStringLiteral("Label_MOXA_SDR_TotalTime"), QStringLiteral("总时间:"), 30, 184, 440, panel);

  // Hidden until showEvent finds a power-off failure text to show.
  Label_MOXA_SDR_PowerOff = AddLabel(QStringLiteral("Label_MOXA_SDR_PowerOff"), QString(), 30, 210, 440, panel);
  Label_MOXA_SDR_PowerOff->setStyleSheet(QStringLiteral("color: #B91C1C; font-size: 13px;"));
  Label_MOXA_SDR_PowerOff->hide();

  JvImageBn_MOXA_SDR_ViewDefragReport = AddImageButton("JvImageBn_MOXA_SDR_ViewDefragReport", "button_view_report.svg",
                                                       QStringLiteral("查看报告"), panel, 244, 236);
  JvImageBn_MOXA_SDR_OK =
      AddImageButton("JvImageBn_MOXA_SDR_OK", "button_ok.svg", QStringLiteral("确定"), panel, 376, 236);

  // Each button closes through Choose, so ChosenCode always matches the result the dialog closed
  // with.
  connect(JvImageBn_MOXA_SDR_OK, &QAbstractButton::clicked, this, [this] { Choose(kCodeOk); });
  connect(JvImageBn_MOXA_SDR_ViewDefragReport, &QAbstractButton::clicked, this, [this] { Choose(kCodeViewReport); });
  connect(JvImageBn_SDR_Close, &QAbstractButton::clicked, this, [this] { Choose(kCodeViewReport); });
  connect(JvImageBn_SDR_Min, &QAbstractButton::clicked, this, &MinimizeApplication);
  ShapeToBackground(this, Image_MOXA_SDR_BG);
}

void TForm_MOXA_SDR::showEvent(QShowEvent* event) {
  const QString tab = QStringLiteral("\t");
  Label2->setText(stopped_ ? QStringLiteral("碎片整理已停止。") : QStringLiteral("碎片整理完成。"));
  Label_MOXA_SDR_ThankYou->setText(QStringLiteral("感谢您使用Velmora Defragmenter程序优化您的磁盘。") +
                                   QString(20, QLatin1Char(' ')));
  // Zero-filled, so the buffer reads as an empty text if the library writes nothing into it.
  std::array<char, 257> buffer{};
  std::int32_t moved = 0;
  // Asked again on every showing rather than once at creation.
  library_.MOXA_GetSimpleDefragReport(buffer.data(), &moved);
  const QString volumes = FromEngineText(buffer.data());
  // The spaces and tabs after each caption differ per line (8, 5 and 3 spaces; two, two and three
  // tabs) and are set for that caption's length.
  Label_MOXA_SDR_Volumes->setText(QStringLiteral("整理磁盘：") + QString(8, QLatin1Char(' ')) + tab + tab + volumes);
  Label_MOXA_SDR_DefragFilesNum->setText(QStringLiteral("整理碎片文件：") + QString(5, QLatin1Char(' ')) + tab + tab +
                                         QString::number(moved) + QStringLiteral(" 个文件 "));
  Label_MOXA_SDR_TotalTime->setText(QStringLiteral("总时间：") + QString(3, QLatin1Char(' ')) + tab + tab + tab +
                                    totalTimeText_);
  Label_MOXA_SDR_PowerOff->setText(powerOffFailure_);
  // An empty failure text hides the line, so no red line appears unless SetEnding passed a reason.
  Label_MOXA_SDR_PowerOff->setVisible(!powerOffFailure_.isEmpty());
  QDialog::showEvent(event);
}

void TForm_MOXA_SDR::Choose(int code) {
  chosenCode_ = code;
  // Calls the base done directly, because going through this class's done would replace the code
  // with kCodeOk.
  QDialog::done(code);
}

// Escape, the window manager's close and any other call of done land here and close with kCodeOk,
// whatever result they carried.
void TForm_MOXA_SDR::done(int) { Choose(kCodeOk); }
