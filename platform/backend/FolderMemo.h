// The folder of the last path an image backend resolved, kept so that the next path in the same
// folder skips the walk from the root.
//
// Engines open a folder's files one after another (an analysis opens every file of the volume), so
// nearly every path shares its folder with the one before. The memo holds the folder part exactly as
// it was written; a backend forgets it whenever it reads its folders again.
#pragma once

#include <string>
#include <string_view>

namespace vornel {

template <class Id>
class FolderMemo {
 public:
  // When path ("X:\a\b\name") lies in the remembered folder ("X:\a\b", byte for byte): that folder
  // and the last part. A path ending in a separator or naming "." or ".." is never recalled, so
  // that the backend's full resolution judges it.
  bool Recall(std::string_view path, Id* folder, std::string_view* name) const {
    if (!known_) return false;
    const std::size_t cut = LastSeparator(path);
    if (cut == std::string_view::npos || cut != path_.size() || path.compare(0, cut, path_) != 0) return false;
    const std::string_view last = path.substr(cut + 1);
    if (last.empty() || last == "." || last == "..") return false;
    *folder = folder_;
    *name = last;
    return true;
  }

  // `path` was resolved in full and its last part, the text after its last separator, was looked
  // up in `folder` (a folder, not a file).
  void Remember(std::string_view path, Id folder) {
    const std::size_t cut = LastSeparator(path);
    if (cut == std::string_view::npos || cut + 1 == path.size()) return;
    path_.assign(path.substr(0, cut));
    folder_ = folder;
    known_ = true;
  }

  void Forget() {
    known_ = false;
    path_.clear();
  }

 private:
  // find_last_of would search its set of two once for every byte.
  static std::size_t LastSeparator(std::string_view path) {
    for (std::size_t at = path.size(); at > 0; --at) {
      if (path[at - 1] == '\\' || path[at - 1] == '/') return at - 1;
    }
    return std::string_view::npos;
  }

  bool known_ = false;
  std::string path_;
  Id folder_{};
};

}  // namespace vornel
