// FindFirstFile and the path look-ups over a backend's folder tree, written once so that every
// backend lists, finds and refuses exactly alike; a backend supplies the tree and how one of its
// nodes reads as a listing entry.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/volume/VolumeOps.h"
#include "platform/CaseTable.h"
#include "platform/VolumePath.h"
#include "platform/backend/FolderListing.h"

namespace vornel {

// What a backend's folder tree offers: nodes by id, the root and "none" ids, a folder's children
// in listing order, a child by name and a path by its components (names compared with the
// volume's case table, Case()).
template <class Tree>
concept FolderTree = requires(const Tree& tree, typename Tree::Id id, std::string_view name,
                              const std::vector<std::string>& components) {
  { Tree::kRoot } -> std::convertible_to<typename Tree::Id>;
  { Tree::kNone } -> std::convertible_to<typename Tree::Id>;
  { tree.Find(components) } -> std::same_as<typename Tree::Id>;
  { tree.FindChild(id, name) } -> std::same_as<typename Tree::Id>;
  { tree.At(id).IsDirectory() } -> std::convertible_to<bool>;
  { tree.At(id).name } -> std::convertible_to<std::string>;
  tree.At(id).children;
  { tree.Case() } -> std::convertible_to<const CaseTable&>;
};

// The entries FindFirstFile gives for `pattern`: "X:\dir\*.*" (any part with '*' or '?') lists the
// folder, "X:\dir\name" gives one entry. 0 and the entries (never none), or kErrorFileNotFound
// (nothing matches; "X:\" itself is no entry of any listing) or kErrorPathNotFound (no such
// folder). entryOf(node) is a node's entry.
template <FolderTree Tree, class EntryOf>
std::uint32_t TreeEntries(const Tree& tree, const std::string& pattern, EntryOf entryOf,
                          std::vector<FindData>* entries) {
  std::vector<std::string> components;
  if (!SplitVolumePath(pattern, &components) || components.empty()) return kErrorFileNotFound;
  const std::string last = components.back();
  components.pop_back();
  const typename Tree::Id dir = tree.Find(components);
  if (dir == Tree::kNone || !tree.At(dir).IsDirectory()) return kErrorPathNotFound;
  entries->clear();
  if (HasWildcard(last)) {
    *entries = MatchingEntries(
        last, dir == Tree::kRoot, tree.At(dir).children,
        [&](typename Tree::Id child) -> const std::string& { return tree.At(child).name; },
        [&](typename Tree::Id child) { return entryOf(tree.At(child)); }, tree.Case());
  } else if (const typename Tree::Id node = tree.FindChild(dir, last); node != Tree::kNone) {
    entries->push_back(entryOf(tree.At(node)));
  }
  return entries->empty() ? kErrorFileNotFound : kErrorSuccess;
}

// PathFileExists and PathIsDirectory: whether `path` names a node (kExists) or a folder
// (kIsDirectory). lookup(path) looks it up in the copy of the folders. A path missing from the copy
// may have been made by another program since it was read, so a miss is looked up again after
// refresh() (true when it read the folders again).
enum class PathTest { kExists, kIsDirectory };
template <FolderTree Tree, class Lookup, class Refresh>
bool AnswerPathTest(const Tree& tree, const std::string& path, PathTest test, Lookup lookup, Refresh refresh) {
  typename Tree::Id node = lookup(path);
  if (node == Tree::kNone && refresh()) node = lookup(path);
  return node != Tree::kNone && (test == PathTest::kExists || tree.At(node).IsDirectory());
}

}  // namespace vornel
