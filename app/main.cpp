// Pro_MOXA: the desktop program. One copy at a time; the volumes are the images in the drives
// folder (beside a portable program, else in the user's data folder; common/ProgramPaths.h),
// listed and defragmented through the library.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cstdio>

#include "ProgramInformation.h"
#include "common/ProgramPaths.h"
#include "common/StandardDescriptors.h"
#include "common/TaskScheduler.h"
#include "dialogs/Unit_MOXA_Form_About.h"
#include "system/ProgramDrives.h"
#include "system/SingleInstance.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/WindowStyle.h"
#include "window/Unit_MOXA_Form.h"

int main(int argc, char* argv[]) {
  // Before anything opens a file: an image must never be given descriptor 1 or 2 (started from a
  // launcher with them closed, Qt's messages would otherwise go into it).
  if (!vornel::common::EnsureStandardDescriptors()) return 1;
  if (const auto status = program_information::AnswerInformationOptions(argc, argv)) return *status;
  QApplication application(argc, argv);
  window_style::LoadToolkitTranslation(application);
  const auto qtPath = [](const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); };
  const vornel::common::ProgramPaths paths =
      vornel::common::ProgramPathsFor(QCoreApplication::applicationDirPath().toStdU16String());
  // A folder that cannot be made is reported; the program still starts (its writes then fail with
  // their own reasons).
  std::string why;
  if (!vornel::common::MakeProgramFolders(paths, &why)) std::fprintf(stderr, "Pro_MOXA: %s\n", why.c_str());
  const SingleInstance instance(QStringLiteral("RRRRRR"), qtPath(paths.lockFolder));
  if (!instance.IsFirst()) {
    QMessageBox::information(nullptr, QStringLiteral("Velmora Defragmenter"),
                             QStringLiteral("Velmora Defragmenter is already running."));
    return 0;
  }
  window_style::ApplyProgramStyle(application);
  const std::vector<std::string> notMounted = program_drives::MountImagesIn(qtPath(paths.DrivesFolder()));

  ProgramServices services;
  services.scheduler = vornel::common::MakeSystemTaskScheduler();
  services.shutdownWindows = &ShutdownWindows;
  services.settingsFolder = qtPath(paths.settingsFolder);
  TForm_MOXA window(QZ_Exp::Real(), qtPath(paths.dataFolder), std::move(services));
  window.Form_MOXA_About->ShowFolders(QString::fromStdString(vornel::common::DescribeProgramPaths(paths)));
  window.TellImagesNotMounted(notMounted);
  window.show();
  return application.exec();
}
