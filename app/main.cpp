// Pro_MOXA: the desktop program. One copy at a time; the volumes are the images in drives/ beside
// the program (on Linux), listed and defragmented through the library.
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "Unit_MOXA_Form.h"
#include "Unit_MOXA_Public_fun.h"
#include "common/StandardDescriptors.h"
#include "common/TaskScheduler.h"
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
  const std::vector<std::string> notMounted =
      program_drives::MountImagesIn(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("drives")));

  ProgramServices services;
  services.scheduler = vornel::common::MakeSystemTaskScheduler();
  services.shutdownWindows = &ShutdownWindows;
  TForm_MOXA window(QZ_Exp::Real(), {}, std::move(services));
  window.TellImagesNotMounted(notMounted);
  window.show();
  return application.exec();
}
