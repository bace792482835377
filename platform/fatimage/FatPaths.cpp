/*
 * Recognises the two path shapes a volume is asked about: the whole-device form, and drive-letter
 * paths split into components, with relative and climbing forms refused.
 */
#include "platform/fatimage/FatPaths.h"

namespace vornel::fat {
namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

bool IsDevicePath(const std::string& path) {
  // Four characters, then a letter and a colon, with the length fixed at exactly six.
  return path.size() == 6 && path.compare(0, 4, "\\\\.\\") == 0 && IsLetter(path[4]) && path[5] == ':';
}

bool SplitVolumePath(const std::string& path, std::vector<std::string>* components) {
  components->clear();
  if (path.size() < 2 || !IsLetter(path[0]) || path[1] != ':') return false;
  if (path.size() > 2 && !IsSeparator(path[2])) return false;  // "X:name" is relative to a current folder
  std::string part;
  // Running i up to size() flushes the final component. Empty parts from doubled or trailing
  // separators are skipped, so "C:\a\\b\" gives {"a", "b"}.
  for (std::size_t i = 2; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (part == "." || part == "..") return false;
      if (!part.empty()) components->push_back(std::move(part));
      part.clear();
    } else {
      part += path[i];
    }
  }
  return true;
}

}  // namespace vornel::fat
