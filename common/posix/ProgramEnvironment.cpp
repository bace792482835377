// ProgramPathsFor off Windows: the environment, the password entry's home and /run/user/UID.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "common/ProgramPaths.h"

namespace vornel::common {

namespace fs = std::filesystem;

namespace {

// Gets the home folder from the password database for the real user ID, independent of $HOME. The
// result is empty when the lookup fails, when there is no entry, or when the entry does not fit
// the 16 KiB buffer.
fs::path PasswordHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir != nullptr ? fs::path(found->pw_dir) : fs::path();
}

// systemd-logind's per-user folder, only when it is really the user's own.
fs::path UserRuntimeFolder() {
  const fs::path folder = "/run/user/" + std::to_string(::getuid());
  struct stat status {};
  // stat follows symbolic links, so the type and owner checks apply to whatever the path finally
  // points at.
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) return {};
  return folder;
}

}  // namespace

ProgramPaths ProgramPathsFor(const fs::path& programFolder) {
  PathInputs inputs;
  inputs.system = PathSystem::Posix;
  inputs.programFolder = programFolder;
  std::error_code ec;
  // An error while checking for the marker counts as no marker.
  inputs.portableMarker = fs::exists(programFolder / kPortableMarkerName, ec);
  // An unset variable comes out as an empty path, the same as a variable set to an empty string.
  inputs.variable = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? fs::path(value) : fs::path();
  };
  inputs.passwordHome = PasswordHome();
  inputs.userRuntimeFolder = UserRuntimeFolder();
  return ResolveProgramPaths(inputs);
}

}  // namespace vornel::common
