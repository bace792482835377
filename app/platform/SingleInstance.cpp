#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString& name, const QString& folder) {
  QString where = folder;
  if (where.isEmpty()) where = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (where.isEmpty() || !QDir(where).exists()) where = QDir::tempPath();
  const QByteArray path = QFile::encodeName(QDir(where).filePath(name + QStringLiteral(".lock")));
  fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A lock file that cannot even be opened must not keep the user from the program.
  if (fd_ < 0) {
    first_ = true;
    return;
  }
  first_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}
