// The last file an image backend resolved for CreateFile, with its folder, so that the opens of a
// pass and of an analysis skip the walk from the root and, mostly, the lookup of the name.
//
// A pass opens one file once for each of its moves (the same path again); an analysis opens a
// folder's files in listing order (the next child of the same folder). Both are answered here
// without case folding; anything else goes to the tree's own lookup, whose answer is remembered.
// The backend forgets the memo whenever it reads its folders again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/VolumePath.h"
#include "platform/backend/FolderMemo.h"

namespace vornel {

// Tree answers Find(components, parentFound), FindChild(folder, name) and At(id) with .parent and
// .children (in listing order); kNone names nothing and kRoot the root folder.
template <class Tree, class Id, Id kNone, Id kRoot>
class LastFileMemo {
 public:
  Id Resolve(const Tree& tree, const std::string& path, bool* parentFound) {
    Id folder{};
    std::string_view name;
    if (folder_.Recall(path, &folder, &name)) {
      *parentFound = true;
      if (file_ != kNone && name == fileName_) return file_;
      const std::vector<Id>& children = tree.At(folder).children;
      if (file_ != kNone && place_ + 1 < children.size() && tree.At(children[place_ + 1]).name == name) {
        file_ = children[++place_];
      } else {
        file_ = tree.FindChild(folder, name);
        place_ = PlaceOf(children, file_);
      }
      fileName_.assign(name);
      return file_;
    }
    *parentFound = false;
    if (!SplitVolumePath(path, &components_)) return kNone;
    const Id node = tree.Find(components_, parentFound);
    const std::size_t cut = path.find_last_of("\\/");
    // Remembered only when the path's last part is the name itself (no trailing separator).
    if (node != kNone && node != kRoot && cut != std::string::npos && !components_.empty() &&
        std::string_view(path).substr(cut + 1) == components_.back()) {
      const Id parent = tree.At(node).parent;
      folder_.Remember(path, parent);
      file_ = node;
      fileName_ = components_.back();
      place_ = PlaceOf(tree.At(parent).children, node);
    }
    return node;
  }

  void Forget() {
    folder_.Forget();
    file_ = kNone;
  }

 private:
  static std::size_t PlaceOf(const std::vector<Id>& children, Id node) {
    return static_cast<std::size_t>(std::find(children.begin(), children.end(), node) - children.begin());
  }

  FolderMemo<Id> folder_;
  std::string fileName_;                 // the last name found in that folder, by its exact text
  Id file_ = kNone;                      // what it named (kNone: nothing)
  std::size_t place_ = 0;                // file_'s place among the folder's children
  std::vector<std::string> components_;  // reused by the full lookup
};

}  // namespace vornel
