#include "tools/Terminal.h"

#include <io.h>
#include <windows.h>

#include <string>

namespace vornel::cli {

bool IsTerminal(std::FILE* out) { return ::_isatty(::_fileno(out)) != 0; }

std::size_t TerminalColumns(std::FILE* out) {
  const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(out)));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(console, &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns >= 20) return static_cast<std::size_t>(columns);
  }
  return 80;
}

// Windows has no signal for a closed pipe: the write fails with an error.
void IgnoreClosedPipes() {}

std::filesystem::path ProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut: ask again with room for a longer path
  }
}

}  // namespace vornel::cli
