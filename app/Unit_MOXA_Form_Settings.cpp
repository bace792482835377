/*
 * Builds the settings dialog: a 465×490 frame, its background image and a close button. Closing
 * the dialog rejects it.
 */
#include "Unit_MOXA_Form_Settings.h"

#include "widgets/BorderlessWindow.h"
#include "widgets/ImageButton.h"

TForm_MOXA_Settings::TForm_MOXA_Settings(QWidget* parent) : QDialog(parent) {
  QWidget* panel =
      SetUpDialogFrame(this, "Form_MOXA_Settings", QStringLiteral("设置"), 465, 490, "Panel_MOXA_Settings_BG");
  Image_MOXA_Settings_BG = new WindowBackground(QStringLiteral("Image_MOXA_Settings_BG"),
                                                QStringLiteral(":/pictures/settings_background.svg"), panel);
  JvImageBn_MOXA_Settings_Close =
      AddImageButton("JvImageBn_MOXA_Settings_Close", "button_close.svg", QStringLiteral("关闭"), panel, 425, 10);
  // Because the button calls reject, exec() returns QDialog::Rejected when it is clicked.
  connect(JvImageBn_MOXA_Settings_Close, &QAbstractButton::clicked, this, &QDialog::reject);
  ShapeToBackground(this, Image_MOXA_Settings_BG);
}
