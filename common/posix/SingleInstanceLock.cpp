#include "common/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vornel::common {

namespace fs = std::filesystem;

namespace {

fs::path LockFolder(const std::string& folder) {
  if (!folder.empty()) return folder;
  std::error_code ec;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && fs::is_directory(runtime, ec)) return runtime;
  const fs::path temporary = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : temporary;
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& name, const std::string& folder) {
  const fs::path path = LockFolder(folder) / (name + ".lock");
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A lock file that cannot even be opened must not keep the user from the program.
  if (fd_ < 0) {
    first_ = true;
    return;
  }
  first_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace vornel::common
