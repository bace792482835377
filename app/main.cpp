// Pro_MOXA: the desktop program. One copy at a time; the volumes are the images in drives/ beside
// the program (on Linux), listed and defragmented through the library.
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "Unit_MOXA_Form.h"
#include "common/StandardDescriptors.h"
#include "platform/ProgramDrives.h"
#include "platform/SingleInstance.h"
#include "widgets/WindowStyle.h"

int main(int argc, char* argv[]) {
  // Before anything opens a file: an image must never be given descriptor 1 or 2 (started from a
  // launcher with them closed, Qt's messages would otherwise go into it).
  if (!vornel::common::EnsureStandardDescriptors()) return 1;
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
