// Builds bitmaps for the free-run search tests from lists of used cluster ranges.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/volume/VolumeBitmap.h"

namespace vornel::testing {

struct UsedRange {
  std::uint64_t first;
  std::uint64_t count;
};

// The bitmap bytes as the file system delivers them: 1 = used, bits past size set as `tail` says.
inline std::vector<std::uint8_t> BitmapBytes(std::uint64_t size, const std::vector<UsedRange>& used,
                                             bool tailBitsUsed = false) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size / 8 + 1), 0);
  auto set = [&](std::uint64_t c) { bytes[c / 8] = static_cast<std::uint8_t>(bytes[c / 8] | (1u << (c % 8))); };
  for (const UsedRange& r : used)
    for (std::uint64_t c = r.first; c < r.first + r.count && c < size; ++c) set(c);
  if (tailBitsUsed)
    for (std::uint64_t c = size; c < bytes.size() * 8; ++c) set(c);
  return bytes;
}

inline void Load(VolumeBitmap& bitmap, std::uint64_t size, const std::vector<UsedRange>& used,
                 bool tailBitsUsed = false) {
  const std::vector<std::uint8_t> bytes = BitmapBytes(size, used, tailBitsUsed);
  bitmap.Assign(bytes.data(), size);
}

}  // namespace vornel::testing
