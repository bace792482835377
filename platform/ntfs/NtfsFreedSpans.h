// The clusters a pending batch of moves frees, each with the record state that frees it last
// (an index the mover gives). A cluster freed, taken and freed again belongs to its last freeing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace vornel::ntfs {

class FreedSpans {
 public:
  // Notes that `state` frees [lcn, lcn + count), replacing what freed any of it before.
  void Free(std::int64_t lcn, std::int64_t count, std::size_t state);
  // Calls visit(state) for every state that frees any of [lcn, lcn + count), once per span.
  template <typename Visit>
  void ForEachFreeing(std::int64_t lcn, std::int64_t count, Visit visit) const {
    auto it = spans_.upper_bound(lcn);  // the first span starting after lcn
    if (it != spans_.begin()) --it;     // the span that may hold lcn
    for (; it != spans_.end() && it->first < lcn + count; ++it) {
      if (it->second.end > lcn) visit(it->second.state);
    }
  }
  void Clear() { spans_.clear(); }

 private:
  struct Span {
    std::int64_t end;
    std::size_t state;
  };
  std::map<std::int64_t, Span> spans_;  // first cluster -> span; disjoint
};

}  // namespace vornel::ntfs
