// TForm_MOXA_Settings: the settings window's frame. Its controls (power-off, the scheduled task)
// stand on this frame; for now it only closes.
#pragma once

#include <QDialog>

class ImageButton;
class WindowBackground;

class TForm_MOXA_Settings final : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_MOXA_Settings(QWidget* parent = nullptr);

  WindowBackground* Image_MOXA_Settings_BG;
  ImageButton* JvImageBn_MOXA_Settings_Close;
};
