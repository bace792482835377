// TForm_MOXA_About: the program's title, logo and version.
#pragma once

#include <QDialog>

// Forward declarations are enough here because the class holds only pointers to these types.
class ImageButton;
class QLabel;
class WindowBackground;

// Marked final, so no class can derive from this dialog.
class TForm_MOXA_About final : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_MOXA_About(QWidget* parent = nullptr);

  WindowBackground* Image_MOXA_About_BG;
  QLabel* Label_MOXA_About_Title;
  ImageButton* JvImageBn_MOXA_About_OK;
  ImageButton* JvImageBn_About_Min;
  ImageButton* JvImageBn_About_Close;

 protected:
  void showEvent(QShowEvent* event) override;
};
