/*
 * Lays out the status step at fixed pixel positions. Under a placeholder picture sit the map image
 * and two band images side by side, followed by a five-entry legend, the counter labels, the
 * progress bar, the shutdown choice, the report link and the stop button. The Show functions only
 * format numbers into the counter labels. ResetCounts puts the zero texts back, and the
 * constructor calls it so the page starts that way. The elapsed-time timer gets its interval here,
 * but nothing here starts it.
 */
#include "pages/StatusPage.h"

#include <QSvgWidget>

#include "widgets/Image32.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

namespace {

// Named, body-styled label with a fixed height of 18 pixels.
QLabel* AddLabel(const char* name, const QString& text, QWidget* parent, int x, int y, int width) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(x, y, width, 18);
  window_style::MakeBody(label);
  return label;
}

// Creates an Image32 child with the given object name and geometry; nothing is drawn into it here.
Image32* AddImage(const char* name, QWidget* parent, int x, int y, int width, int height) {
  auto* image = new Image32(parent);
  image->setObjectName(QString::fromLatin1(name));
  image->setGeometry(x, y, width, height);
  return image;
}

}  // namespace

StatusPage::StatusPage() {
  setObjectName(QStringLiteral("JSP_MOXA_DefragGird"));
  QWidget* page = this;
  Image32_Grid = AddImage("Image32_Grid", page, 18, 12, 730, 220);
  // Each band is 364 wide, one at x 18 and one at x 384. That leaves a 2-pixel gap (18 + 364 =
  // 382), and the second band ends at 748, the map's right edge (18 + 730).
  Image32_Cingulum = AddImage("Image32_Cingulum", page, 18, 235, 364, 13);
  Image32_Grid_Cingulum = AddImage("Image32_Grid_Cingulum", page, 384, 235, 364, 13);
  // The placeholder is one pixel larger on every side than the map (17,11 at 732x222 against 18,12
  // at 730x220), so it covers the map and its edge.
  Image32_Grid_InitShow = new QSvgWidget(QStringLiteral(":/pictures/map_placeholder.svg"), page);
  Image32_Grid_InitShow->setObjectName(QStringLiteral("Image32_Grid_InitShow"));
  Image32_Grid_InitShow->setGeometry(17, 11, 732, 222);

  // Legend: five swatches, each followed by its label.
  Panel_DD_TIP_BG = new QWidget(page);
  Panel_DD_TIP_BG->setObjectName(QStringLiteral("Panel_DD_TIP_BG"));
  Panel_DD_TIP_BG->setGeometry(18, 252, 730, 20);
  const std::pair<const char*, QString> legend[] = {{"#00FF00", QStringLiteral("连续的文件    ")},
                                                    {"#FF0000", QStringLiteral("碎片文件  ")},
                                                    {"#C0C0C0", QStringLiteral("无法移动  ")},
                                                    {"#FFFFFF", QStringLiteral("空闲区域  ")},
                                                    {"#0000FF", QStringLiteral("文件夹 ")}};
  // Each legend entry takes 130 pixels, with the swatch at x and the label 21 pixels to its right.
  // The fifth entry starts at 520, and its label ends at 651, inside the panel's 730.
  int x = 0;
  for (const auto& [colour, words] : legend) {
    auto* swatch = new QWidget(Panel_DD_TIP_BG);
    swatch->setGeometry(x, 2, 15, 15);
    swatch->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid #94A3B8; border-radius: 2px;").arg(QLatin1String(colour)));
    auto* label = new QLabel(words, Panel_DD_TIP_BG);
    label->setGeometry(x + 21, 0, 110, 19);
    window_style::MakeNote(label);
    x += 130;
  }

  Label_MOXA_ScanFile = AddLabel("Label_MOXA_ScanFile", QString(), page, 18, 278, 730);
  Label_MOXA_ScanFile->setStyleSheet(QStringLiteral("color: #1D4ED8; font-size: 12px;"));
  Label_MOXA_Scaned = AddLabel("Label_MOXA_Scaned", QString(), page, 18, 300, 240);
  Label_MOXA_Analyzed = AddLabel("Label_MOXA_Analyzed", QString(), page, 263, 300, 240);
  Label_MOXA_MovedFilesCount = AddLabel("Label_MOXA_MovedFilesCount", QString(), page, 508, 300, 240);
  Label_MOXA_MovedCluster = AddLabel("Label_MOXA_MovedCluster", QString(), page, 18, 320, 240);
  Label_MOXA_ToCluster = AddLabel("Label_MOXA_ToCluster", QString(), page, 263, 320, 240);
  Label_MOXA_MovedLen = AddLabel("Label_MOXA_MovedLen", QString(), page, 508, 320, 240);
  Label_MOXA_ElapsedTime = AddLabel("Label_MOXA_ElapsedTime", QStringLiteral("已用时间："), page, 18, 340, 730);

  PBar_MOXA_Defrag = new QProgressBar(page);
  PBar_MOXA_Defrag->setObjectName(QStringLiteral("PBar_MOXA_Defrag"));
  // Ends where the stop button begins.
  PBar_MOXA_Defrag->setGeometry(18, 360, 730, 15);
  // The bar takes values from 0 to 100, and its text is hidden.
  PBar_MOXA_Defrag->setRange(0, 100);
  PBar_MOXA_Defrag->setValue(0);
  PBar_MOXA_Defrag->setTextVisible(false);

  RCB_MOXA_TurnOffPC = new QCheckBox(QStringLiteral("碎片整理结束后关机"), page);
  RCB_MOXA_TurnOffPC->setObjectName(QStringLiteral("RCB_MOXA_TurnOffPC"));
  RCB_MOXA_TurnOffPC->setGeometry(18, 382, 200, 20);
  // The anchor makes the label show a link whose href is the word report.
  Label_MOXA_ViewReport = new QLabel(QStringLiteral("<a href='report' style='color:#2563EB'>查看报告  </a>"), page);
  Label_MOXA_ViewReport->setObjectName(QStringLiteral("Label_MOXA_ViewReport"));
  Label_MOXA_ViewReport->setGeometry(232, 383, 120, 18);
  Label_MOXA_ViewReport->setCursor(Qt::PointingHandCursor);
  JvImageBn_MOXA_StopDefrag =
      AddImageButton("JvImageBn_MOXA_StopDefrag", "button_stop.svg", QStringLiteral("停止"), page, 628, 375);
  JvImageBn_MOXA_StopDefrag->setEnabled(false);  // until a pass runs

  Timer_MOXA_ElapsedTime = new QTimer(this);
  Timer_MOXA_ElapsedTime->setObjectName(QStringLiteral("Timer_MOXA_ElapsedTime"));
  // The interval is 2000 ms; nothing here starts the timer or connects its timeout.
  Timer_MOXA_ElapsedTime->setInterval(2000);
  ResetCounts();
}

// The scanned and analysed labels get wording here that differs from what ShowScannedCount and
// ShowAnalyzedCount write. The moved-files label gets the same prefix that ShowFinalCounts uses.
void StatusPage::ResetCounts() {
  Label_MOXA_Scaned->setText(QStringLiteral("已扫描:  0"));
  Label_MOXA_Analyzed->setText(QStringLiteral("已分析:   0"));
  Label_MOXA_MovedFilesCount->setText(QStringLiteral("已整理:       0"));
  Label_MOXA_MovedCluster->setText(QStringLiteral("移动:  0"));
  Label_MOXA_ToCluster->setText(QStringLiteral("到: 0"));
  Label_MOXA_MovedLen->setText(QStringLiteral("长度:   0"));
}

void StatusPage::ShowScanFile(const QString& text) { Label_MOXA_ScanFile->setText(text); }

void StatusPage::ShowScannedCount(qint64 count) {
  // arg with a qint64 writes the plain decimal count, with no digit grouping.
  Label_MOXA_Scaned->setText(QStringLiteral("扫描:    %1").arg(count));
}

void StatusPage::ShowAnalyzedCount(qint64 count) {
  Label_MOXA_Analyzed->setText(QStringLiteral("分析:     %1").arg(count));
}

void StatusPage::ShowMoveLabels(qint64 moved, qint64 from, qint64 to, qint64 length) {
  // During a pass the moved-files label takes a different prefix from the idle one, and
  // ShowFinalCounts switches it back.
  Label_MOXA_MovedFilesCount->setText(QStringLiteral("正在整理:     %1").arg(moved));
  Label_MOXA_MovedCluster->setText(QStringLiteral("移动:  %1").arg(from));
  Label_MOXA_ToCluster->setText(QStringLiteral("到: %1").arg(to));
  Label_MOXA_MovedLen->setText(QStringLiteral("长度:   %1").arg(length));
}

// The analysed and moved-files labels are set here, while the scanned label and the three move
// labels keep their last values.
void StatusPage::ShowFinalCounts(qint64 analyzed, qint64 moved) {
  ShowAnalyzedCount(analyzed);
  // The pass is over: what was being moved has been moved.
  Label_MOXA_MovedFilesCount->setText(QStringLiteral("已整理:       %1").arg(moved));
}
