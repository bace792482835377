#include "Unit_MOXA_Form_Settings.h"

#include "BorderlessWindow.h"
#include "ImageButton.h"

TForm_MOXA_Settings::TForm_MOXA_Settings(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_MOXA_Settings"));
  setWindowTitle(QStringLiteral("设置"));
  setModal(true);
  MakeBorderless(this, 465, 490);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel_MOXA_Settings_BG"));
  panel->setGeometry(0, 0, 465, 490);
  Image_MOXA_Settings_BG = new WindowBackground(QStringLiteral("Image_MOXA_Settings_BG"),
                                                QStringLiteral(":/pictures/settings_background.svg"), panel);
  JvImageBn_MOXA_Settings_Close = new ImageButton(QStringLiteral("JvImageBn_MOXA_Settings_Close"),
                                                  QStringLiteral(":/pictures/button_close.svg"), QStringLiteral("关闭"), panel);
  JvImageBn_MOXA_Settings_Close->move(425, 10);
  connect(JvImageBn_MOXA_Settings_Close, &QAbstractButton::clicked, this, &QDialog::reject);
  ShapeToBackground(this, Image_MOXA_Settings_BG);
}
