// TForm_MOXA_About: the program's title, logo and version, and the folders of its files.
#pragma once

#include <QDialog>

class ImageButton;
class QLabel;
class WindowBackground;

class TForm_MOXA_About final : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_MOXA_About(QWidget* parent = nullptr);

  // The folders the program keeps its files in, one "what: where" a line.
  void ShowFolders(const QString& text);

  WindowBackground* Image_MOXA_About_BG;
  QLabel* Label_MOXA_About_Title;
  QLabel* Label_MOXA_About_Folders;
  ImageButton* JvImageBn_MOXA_About_OK;
  ImageButton* JvImageBn_About_Min;
  ImageButton* JvImageBn_About_Close;

 protected:
  void showEvent(QShowEvent* event) override;
};
