// ProgramPathsFor on Windows: the environment read in UTF-16, so that any user name survives.
#include <cstdlib>
#include <system_error>

#include "common/ProgramPaths.h"

namespace vornel::common {

namespace fs = std::filesystem;

ProgramPaths ProgramPathsFor(const fs::path& programFolder) {
  PathInputs inputs;
  inputs.system = PathSystem::Windows;
  inputs.programFolder = programFolder;
  std::error_code ec;
  inputs.portableMarker = fs::exists(programFolder / kPortableMarkerName, ec);
  inputs.variable = [](const char* name) {
    const std::wstring wide(name, name + std::char_traits<char>::length(name));  // the names are ASCII
    const wchar_t* value = ::_wgetenv(wide.c_str());
    return value != nullptr ? fs::path(value) : fs::path();
  };
  return ResolveProgramPaths(inputs);
}

}  // namespace vornel::common
