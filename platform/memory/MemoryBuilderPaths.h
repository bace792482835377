// The paths a test gives the memory volume's builder, fault and inspection functions:
// volume-relative ("Docs\a.txt", "\Docs", "" for the root) or lettered ("E:\Docs\a.txt"). They are
// read with the same grammar as the engine's paths, a missing letter standing for any.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"

namespace vornel {

inline bool SplitBuilderPath(std::string_view path, std::vector<std::string>* components) {
  if (path.size() >= 2 && path[1] == ':') return SplitVolumePath(path, components);
  std::string lettered = "X:\\";
  lettered += path;
  return SplitVolumePath(lettered, components);
}

// The key faults are stored under: the components, folded with the volume's `table`, joined by
// backslashes; empty for a path that is malformed or names the root.
inline std::string BuilderKey(std::string_view path, const CaseTable& table) {
  std::vector<std::string> components;
  std::string key;
  if (!SplitBuilderPath(path, &components)) return key;
  for (const std::string& part : components) {
    if (!key.empty()) key += '\\';
    key += FoldedName(part, table);
  }
  return key;
}

}  // namespace vornel
