#include "platform/ntfs/NtfsFreedSpans.h"

#include <iterator>

namespace vornel::ntfs {

void FreedSpans::Free(std::int64_t lcn, std::int64_t count, std::size_t state) {
  const std::int64_t end = lcn + count;
  // A span reaching into [lcn, end) from before keeps its part before lcn, and after end.
  auto it = spans_.upper_bound(lcn);
  if (it != spans_.begin()) {
    auto previous = std::prev(it);
    if (previous->first < lcn && previous->second.end > lcn) {
      const Span whole = previous->second;
      previous->second.end = lcn;
      if (whole.end > end) spans_.emplace(end, whole);
    }
  }
  // Spans starting in [lcn, end) keep only their part after end.
  for (it = spans_.lower_bound(lcn); it != spans_.end() && it->first < end;) {
    if (it->second.end > end) spans_.emplace(end, it->second);
    it = spans_.erase(it);
  }
  spans_.emplace(lcn, Span{end, state});
}

}  // namespace vornel::ntfs
