// Where the power-cut and failed-write tests stop a run of block writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vornel::testing {

// Where a run of `total` block writes is cut: after each of them, or after `most` of them spread
// evenly over a longer run, the first and the last included. A long run is cut at a sample only,
// so that the test stays cheap whatever its fixture makes the run write.
inline std::vector<std::uint64_t> SpreadCuts(std::uint64_t total, std::uint64_t most) {
  std::vector<std::uint64_t> cuts;
  if (most == 1 && total > 0) return {total};
  for (std::uint64_t k = 0; k < std::min(total, most); ++k)
    cuts.push_back(total <= most ? k + 1 : 1 + k * (total - 1) / (most - 1));
  return cuts;
}

// SpreadCuts, and a cut before the first write: the batch stopped before it wrote anything.
inline std::vector<std::uint64_t> SpreadCutsFromTheStart(std::uint64_t total, std::uint64_t most) {
  std::vector<std::uint64_t> cuts = SpreadCuts(total, most);
  cuts.insert(cuts.begin(), 0);
  return cuts;
}

}  // namespace vornel::testing
