/*
 * POSIX versions of the terminal helpers: the tty check, the window width, SIGPIPE handling and
 * the executable's path.
 */
#include "tools/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <system_error>

namespace vornel::cli {

bool IsTerminal(std::FILE* out) { return ::isatty(::fileno(out)) != 0; }

std::size_t TerminalColumns(std::FILE* out) {
  winsize size{};
  // A failed query, such as on a pipe, or a width under 20 columns falls back to 80.
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
  return 80;
}

void IgnoreClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::filesystem::path ProgramFile() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

}  // namespace vornel::cli
