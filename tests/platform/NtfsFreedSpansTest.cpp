// The spans decide which round a move goes in: a wrong answer lets a copy overwrite clusters a
// file still maps. Checked against one entry per cluster, over frees that overlap in every way.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "platform/ntfs/NtfsFreedSpans.h"

namespace vornel::testing {
namespace {

constexpr std::size_t kNone = SIZE_MAX;

std::set<std::size_t> Freeing(const ntfs::FreedSpans& spans, std::int64_t lcn, std::int64_t count) {
  std::set<std::size_t> states;
  spans.ForEachFreeing(lcn, count, [&](std::size_t state) { states.insert(state); });
  return states;
}

TEST(NtfsFreedSpans, AnswersWhatOneEntryPerClusterAnswers) {
  constexpr std::int64_t kClusters = 64;
  std::mt19937 random(20261213);
  for (int trial = 0; trial < 200; ++trial) {
    ntfs::FreedSpans spans;
    std::vector<std::size_t> last(kClusters, kNone);
    for (std::size_t state = 0; state < 12; ++state) {
      const std::int64_t lcn = static_cast<std::int64_t>(random() % kClusters);
      const std::int64_t count = 1 + static_cast<std::int64_t>(random() % static_cast<unsigned>(kClusters - lcn));
      spans.Free(lcn, count, state);
      for (std::int64_t c = lcn; c < lcn + count; ++c) last[static_cast<std::size_t>(c)] = state;
      for (std::int64_t from = 0; from < kClusters; ++from) {
        for (std::int64_t n = 1; from + n <= kClusters; n += 7) {
          std::set<std::size_t> expected;
          for (std::int64_t c = from; c < from + n; ++c) {
            if (last[static_cast<std::size_t>(c)] != kNone) expected.insert(last[static_cast<std::size_t>(c)]);
          }
          ASSERT_EQ(Freeing(spans, from, n), expected)
              << "trial " << trial << ", after state " << state << ": [" << from << ", " << from + n << ")";
        }
      }
    }
  }
}

TEST(NtfsFreedSpans, ClearForgetsEverySpan) {
  ntfs::FreedSpans spans;
  spans.Free(10, 5, 1);
  spans.Clear();
  EXPECT_TRUE(Freeing(spans, 0, 100).empty());
}

}  // namespace
}  // namespace vornel::testing
