// Open handles by number, for the drive table and the image backends.
//
// An analysis opens and closes a handle for every file of the volume, and only a few are open at a
// time. Handles are numbered upwards, so the table stays sorted by appending: opening and closing
// the newest handle allocate nothing once the table has grown, where a map allocates a node for
// every open. It answers the same calls as the std::map it replaces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vornel {

template <class Value>
class HandleTable {
 public:
  using Entry = std::pair<std::int64_t, Value>;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  iterator find(std::int64_t handle) {
    const auto it = LowerBound(handle);
    return it != entries_.end() && it->first == handle ? it : entries_.end();
  }
  const_iterator find(std::int64_t handle) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), handle,
                                     [](const Entry& entry, std::int64_t key) { return entry.first < key; });
    return it != entries_.end() && it->first == handle ? it : entries_.end();
  }
  std::size_t count(std::int64_t handle) const { return find(handle) != end() ? 1 : 0; }

  // Like std::map: an existing handle keeps its value.
  std::pair<iterator, bool> emplace(std::int64_t handle, Value value) {
    if (entries_.empty() || entries_.back().first < handle) {
      entries_.emplace_back(handle, std::move(value));
      return {entries_.end() - 1, true};
    }
    const auto it = LowerBound(handle);
    if (it != entries_.end() && it->first == handle) return {it, false};
    return {entries_.insert(it, Entry(handle, std::move(value))), true};
  }
  Value& operator[](std::int64_t handle) { return emplace(handle, Value{}).first->second; }

  iterator erase(iterator it) { return entries_.erase(it); }
  std::size_t erase(std::int64_t handle) {
    const auto it = find(handle);
    if (it == entries_.end()) return 0;
    entries_.erase(it);
    return 1;
  }

 private:
  iterator LowerBound(std::int64_t handle) {
    return std::lower_bound(entries_.begin(), entries_.end(), handle,
                            [](const Entry& entry, std::int64_t key) { return entry.first < key; });
  }

  std::vector<Entry> entries_;
};

}  // namespace vornel
