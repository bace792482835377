/*
 * Builds the about dialog on a frameless panel. The panel holds a background image that also gives
 * the window its shape, a caption, minimise and close buttons, the logo, a title, a version line,
 * a one-line note, a selectable folders label and an OK button. OK and close both accept the
 * dialog, and minimise calls MinimizeApplication. The title text is set on each showing, and the
 * folders text is set by whoever calls ShowFolders.
 */
#include "dialogs/Unit_MOXA_Form_About.h"

#include <QLabel>
#include <QSvgWidget>

#include "widgets/BorderlessWindow.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

TForm_MOXA_About::TForm_MOXA_About(QWidget* parent) : QDialog(parent) {
  QWidget* panel = SetUpDialogFrame(this, "Form_MOXA_About", QStringLiteral("关于"), 500, 292, "Panel_MOXA_About_BG");
  Image_MOXA_About_BG = new WindowBackground(QStringLiteral("Image_MOXA_About_BG"),
                                             QStringLiteral(":/pictures/about_background.svg"), panel);

  auto* caption = new QLabel(QStringLiteral("关于 "), panel);
  caption->setGeometry(20, 10, 200, 24);
  window_style::MakeHeaderTitle(caption);
  DragWindowBy(caption);
  JvImageBn_About_Min =
      AddImageButton("JvImageBn_About_Min", "button_min.svg", QStringLiteral("最小化"), panel, 426, 10);
  JvImageBn_About_Close =
      AddImageButton("JvImageBn_About_Close", "button_close.svg", QStringLiteral("关闭"), panel, 460, 10);

  auto* logo = new QSvgWidget(QStringLiteral(":/pictures/logo_large.svg"), panel);
  logo->setGeometry(40, 84, 96, 96);
  Label_MOXA_About_Title = new QLabel(panel);
  Label_MOXA_About_Title->setObjectName(QStringLiteral("Label_MOXA_About_Title"));
  Label_MOXA_About_Title->setGeometry(160, 92, 320, 30);
  Label_MOXA_About_Title->setStyleSheet(QStringLiteral("color: #1E293B; font-size: 22px; font-weight: bold;"));
  // PRO_MOXA_VERSION is pasted into QStringLiteral, so it must expand to a string literal.
  auto* version = new QLabel(QStringLiteral("版本 %1").arg(QStringLiteral(PRO_MOXA_VERSION)), panel);
  version->setGeometry(160, 126, 320, 20);
  window_style::MakeNote(version);
  auto* note = new QLabel(QStringLiteral("合并碎片文件、整理文件位置，让磁盘保持整齐。"), panel);
  note->setGeometry(160, 152, 320, 20);
  window_style::MakeBody(note);
  Label_MOXA_About_Folders = new QLabel(panel);
  Label_MOXA_About_Folders->setObjectName(QStringLiteral("Label_MOXA_About_Folders"));
  Label_MOXA_About_Folders->setGeometry(40, 184, 330, 88);
  // Selectable by mouse, so the user can copy a folder path out of the dialog.
  Label_MOXA_About_Folders->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Label_MOXA_About_Folders->setStyleSheet(QStringLiteral("color: #475569; font-size: 10px;"));

  JvImageBn_MOXA_About_OK =
      AddImageButton("JvImageBn_MOXA_About_OK", "button_ok.svg", QStringLiteral("确定"), panel, 376, 236);

  connect(JvImageBn_MOXA_About_OK, &QAbstractButton::clicked, this, &QDialog::accept);
  // Close does the same as OK: it accepts the dialog, so the caller cannot tell the two apart.
  connect(JvImageBn_About_Close, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(JvImageBn_About_Min, &QAbstractButton::clicked, this, &MinimizeApplication);
  ShapeToBackground(this, Image_MOXA_About_BG);
}

void TForm_MOXA_About::ShowFolders(const QString& text) {
  // Both the text and the tooltip are trimmed, so blank lines at either end of the caller's text
  // add no empty rows. The tooltip shows the whole text where the label cuts it.
  Label_MOXA_About_Folders->setText(text.trimmed());
  Label_MOXA_About_Folders->setToolTip(text.trimmed());  // a long path is cut at the label's edge
}

void TForm_MOXA_About::showEvent(QShowEvent* event) {
  // The title is set on every showing, not in the constructor, so the label is empty until the
  // dialog is first shown.
  Label_MOXA_About_Title->setText(QStringLiteral("Velmora Defragmenter"));
  QDialog::showEvent(event);
}
