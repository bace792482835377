#include "engine/volume/VolumeBitmap.h"

#include <cstring>

namespace vornel {

// Placeholder index: answers through the linear scan until the summary tree lands.
class VolumeBitmap::Index {};

VolumeBitmap::VolumeBitmap() = default;
VolumeBitmap::~VolumeBitmap() = default;

void VolumeBitmap::Assign(const std::uint8_t* bits, std::uint64_t clusterCount) {
  size_ = clusterCount;
  const std::uint64_t bytes = (clusterCount + 7) / 8;
  words_.assign(static_cast<std::size_t>((clusterCount + 63) / 64), ~0ull);
  for (std::uint64_t c = 0; c < clusterCount; ++c) {
    const bool used = (bits[c / 8] >> (c % 8)) & 1u;
    if (!used) words_[c / 64] &= ~(1ull << (c % 64));
  }
  (void)bytes;
}

bool VolumeBitmap::IsUsed(std::uint64_t cluster) const {
  if (cluster >= size_) return true;
  return (words_[cluster / 64] >> (cluster % 64)) & 1u;
}

void VolumeBitmap::MarkUsed(std::uint64_t start, std::uint64_t count) {
  for (std::uint64_t c = start; c < start + count && c < size_; ++c) words_[c / 64] |= 1ull << (c % 64);
}

void VolumeBitmap::MarkFree(std::uint64_t start, std::uint64_t count) {
  for (std::uint64_t c = start; c < start + count && c < size_; ++c) words_[c / 64] &= ~(1ull << (c % 64));
}

bool VolumeBitmap::FindFreeRun(std::uint64_t n, std::uint64_t* start) const {
  return LinearFindFreeRun(*this, n, ~0ull, start);
}

bool VolumeBitmap::FindFreeRunBelow(std::uint64_t n, std::uint64_t limit, std::uint64_t* start) const {
  return LinearFindFreeRun(*this, n, limit, start);
}

bool LinearFindFreeRun(const VolumeBitmap& bitmap, std::uint64_t n, std::uint64_t limit, std::uint64_t* start) {
  if (bitmap.Size() == 0 || n == 0) return false;
  const std::uint64_t last = bitmap.Size() - 1;
  if (last < n || last == 0) return false;
  std::uint64_t s = 0;
  while (s < last && s < limit) {
    if (bitmap.IsUsed(s)) { ++s; continue; }
    if (s + n > last) return false;
    if (bitmap.IsUsed(s + n - 1)) { s += n; continue; }
    std::uint64_t p = s + 1;
    while (p + 1 < s + n && !bitmap.IsUsed(p)) ++p;
    if (p + 1 < s + n) { s = p + 1; continue; }
    *start = s;
    return true;
  }
  return false;
}

}  // namespace vornel
