// Pro_MOXA: the desktop program. One copy at a time; the volumes are the images in drives/ beside
// the program (on Linux), listed and defragmented through the library.
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "Unit_MOXA_Form.h"
#include "WindowStyle.h"
#include "platform/ProgramDrives.h"
#include "platform/SingleInstance.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window_style::LoadToolkitTranslation(application);
  const SingleInstance instance(QStringLiteral("RRRRRR"));
  if (!instance.IsFirst()) {
    QMessageBox::information(nullptr, QStringLiteral("Velmora Defragmenter"),
                             QStringLiteral("Velmora Defragmenter is already running."));
    return 0;
  }
  window_style::ApplyProgramStyle(application);
  program_drives::MountImagesIn(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("drives")));

  TForm_MOXA window;
  window.show();
  return application.exec();
}
