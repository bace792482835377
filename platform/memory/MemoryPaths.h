// Path handling shared by the memory volume's files: letter stripping, splitting, case folding and
// the wildcard match of a listing pattern.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornel::memory_paths {

inline char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Fold(c);
  return out;
}

inline bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path as the engine or a test gives it: "X:\a\b", "\a\b", "a\b" or "" (the root).
struct ParsedPath {
  bool valid = true;  // false for "X:" without a separator after it (relative to a current folder)
  std::vector<std::string_view> components;
};

inline ParsedPath Parse(std::string_view path) {
  ParsedPath parsed;
  if (path.size() >= 2 && path[1] == ':') {
    path.remove_prefix(2);
    if (path.empty() || !IsSeparator(path[0])) {
      parsed.valid = false;
      return parsed;
    }
  }
  std::size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && IsSeparator(path[at])) ++at;
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > at) parsed.components.push_back(path.substr(at, end - at));
    at = end;
  }
  return parsed;
}

// The key faults are stored under: components joined by backslashes, folded.
inline std::string Key(std::string_view path) {
  std::string key;
  for (std::string_view part : Parse(path).components) {
    if (!key.empty()) key += '\\';
    key += Folded(part);
  }
  return key;
}

inline bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Windows-style match ignoring ASCII case: '*' any run, '?' one character; "*" and "*.*" match
// every name, also names without a dot.
inline bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vornel::memory_paths
