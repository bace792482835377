/*
 * Parses the path grammar every backend shares. It recognises a volume's own device path, takes
 * the drive letter from either form in upper case, and splits an absolute entry path into its
 * names. Letters are ASCII only, and both slashes separate names.
 */
#include "platform/VolumePath.h"

namespace vornel {
namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
constexpr std::string_view kDevicePrefix = "\\\\.\\";
}  // namespace

bool IsDevicePath(std::string_view path) {
  // Exactly six characters: the four-character prefix, a letter and a colon; "\\.\E:\x" is not a
  // device path.
  return path.size() == 6 && path.substr(0, 4) == kDevicePrefix && IsLetter(path[4]) && path[5] == ':';
}

char DriveLetterOf(std::string_view path) {
  // The prefix is dropped so that "\\.\e:\x" yields 'E' just as "e:\x" does.
  if (path.substr(0, 4) == kDevicePrefix) path.remove_prefix(4);
  if (path.size() < 2 || path[1] != ':' || !IsLetter(path[0])) return 0;
  // Lower case is shifted by offset: 'e' - 'a' + 'A' gives 'E'.
  return path[0] >= 'a' ? static_cast<char>(path[0] - 'a' + 'A') : path[0];
}

bool SplitVolumePath(std::string_view path, std::vector<std::string>* components) {
  components->clear();
  if (path.size() < 2 || !IsLetter(path[0]) || path[1] != ':') return false;
  // A third character that is not a separator, as in "E:name", is refused.
  if (path.size() > 2 && !IsSeparator(path[2])) return false;
  std::size_t at = 2;
  while (at < path.size()) {
    while (at < path.size() && IsSeparator(path[at])) ++at;
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(at, end - at);
    // "." or ".." is refused at any depth, so "E:\a\..\b" fails even though "a" came first.
    if (part == "." || part == "..") return false;
    // For "E:\" the only part is empty, so the result is true with no names: the volume's root.
    if (!part.empty()) components->emplace_back(part);
    at = end;
  }
  return true;
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

}  // namespace vornel
