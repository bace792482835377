// First-fit free-run searches on small, hand-made bitmaps. Every case runs through the engine's
// indexed search and through the plain reference scan, so both are held to the same answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/volume/VolumeBitmap.h"
#include "tests/engine/FreeRunTestBitmaps.h"

namespace vornel {
namespace {

using testing::Load;
using testing::UsedRange;

constexpr std::uint64_t kNoLimit = ~0ull;
constexpr std::uint64_t kUntouched = 0xDEADBEEFull;

// One table row. The bitmap holds size clusters with the used ranges set, and is searched for n
// free clusters in a row, under limit unless limit is kNoLimit.
struct SearchCase {
  std::string name;
  std::uint64_t size;
  std::vector<UsedRange> used;
  std::uint64_t n;
  std::uint64_t limit;
  std::optional<std::uint64_t> expected;  // none: no run found
  bool tailBitsFree = false;              // bits past the last cluster delivered as free
};

// Everything used except the given free ranges.
std::vector<UsedRange> AllUsedBut(std::uint64_t size, std::vector<UsedRange> free) {
  // The free ranges must come in ascending order without overlap, and the gaps before, between and
  // after them become used. For example, AllUsedBut(200, {{60, 8}}) gives {0, 60} and {68, 132}.
  std::vector<UsedRange> used;
  std::uint64_t at = 0;
  for (const UsedRange& f : free) {
    // Touching free ranges add no used range between them, since at already equals the next first.
    if (f.first > at) used.push_back({at, f.first - at});
    at = f.first + f.count;
  }
  if (at < size) used.push_back({at, size - at});
  return used;
}

// The rows below show the search's rules. It takes the lowest fitting start and never counts the
// volume's last cluster. With 16 clusters and 0..2 used, the run 3..14 gives 12 at most, so n = 13
// fails. The limit bounds only the start: limit 4 still admits a run at 3 that reaches 6. n = 0
// finds nothing.
std::vector<SearchCase> Cases() {
  const std::vector<UsedRange> first3Used{{0, 3}};
  // Clusters 10..11 form a gap of two, and from 13 on everything is free apart from the last
  // cluster.
  const std::vector<UsedRange> gapOf2{{0, 10}, {12, 1}};
  return {
      {"fits_after_used_head", 16, first3Used, 4, kNoLimit, 3},
      {"reaches_second_to_last_cluster", 16, first3Used, 12, kNoLimit, 3},
      {"never_includes_last_cluster", 16, first3Used, 13, kNoLimit, std::nullopt},
      {"short_gap_is_skipped", 32, gapOf2, 4, kNoLimit, 13},
      {"gap_taken_when_it_fits", 32, gapOf2, 2, kNoLimit, 10},
      {"below_start_must_be_under_limit", 16, first3Used, 4, 3, std::nullopt},
      {"below_run_may_reach_past_limit", 16, first3Used, 4, 4, 3},
      {"below_limit_zero", 16, {}, 1, 0, std::nullopt},
      {"size_one", 1, {}, 1, kNoLimit, std::nullopt},
      {"size_zero", 0, {}, 1, kNoLimit, std::nullopt},
      {"size_two_first_free", 2, {}, 1, kNoLimit, 0},
      {"size_two_first_used", 2, {{0, 1}}, 1, kNoLimit, std::nullopt},
      {"n_zero_finds_nothing", 16, {}, 0, kNoLimit, std::nullopt},
      {"n_larger_than_volume", 16, {}, 100, kNoLimit, std::nullopt},
      {"whole_volume_but_last", 130, {}, 129, kNoLimit, 0},
      {"whole_volume_is_too_much", 130, {}, 130, kNoLimit, std::nullopt},
      {"garbage_tail_bits_are_not_clusters", 70, {}, 70, kNoLimit, std::nullopt, true},
      {"garbage_tail_bits_leave_real_runs", 70, {}, 69, kNoLimit, 0, true},
      {"run_across_word_boundary", 200, AllUsedBut(200, {{60, 8}}), 8, kNoLimit, 60},
      {"run_across_word_boundary_one_short", 200, AllUsedBut(200, {{60, 8}}), 9, kNoLimit, std::nullopt},
      {"run_ending_at_word_end", 200, AllUsedBut(200, {{0, 5}, {120, 8}}), 8, kNoLimit, 120},
      {"run_starting_at_word_start", 200, AllUsedBut(200, {{128, 64}}), 64, kNoLimit, 128},
      {"run_spanning_whole_words", 400, AllUsedBut(400, {{63, 130}}), 130, kNoLimit, 63},
      {"run_across_leaf_boundary", 5000, AllUsedBut(5000, {{2040, 21}}), 21, kNoLimit, 2040},
      {"run_across_upper_tree_boundary", 20000, AllUsedBut(20000, {{8180, 30}}), 30, kNoLimit, 8180},
      {"lower_short_run_loses_to_first_fit", 20000, AllUsedBut(20000, {{100, 5}, {9000, 50}, {15000, 500}}), 40,
       kNoLimit, 9000},
      {"lowest_of_two_fitting_runs", 20000, AllUsedBut(20000, {{9000, 50}, {15000, 500}}), 50, kNoLimit, 9000},
      {"below_skips_lower_runs_that_do_not_fit", 20000, AllUsedBut(20000, {{100, 5}, {9000, 50}}), 40, 9000,
       std::nullopt},
      {"free_run_up_to_last_cluster", 5000, AllUsedBut(5000, {{4000, 1000}}), 999, kNoLimit, 4000},
      {"free_run_up_to_last_cluster_too_long", 5000, AllUsedBut(5000, {{4000, 1000}}), 1000, kNoLimit, std::nullopt},
  };
}

class FreeRunSearchTable : public ::testing::TestWithParam<FreeRunSearch> {};

TEST_P(FreeRunSearchTable, CasesAgreeWithFirstFit) {
  for (const SearchCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    VolumeBitmap bitmap;
    // Rows leave the bits past the last cluster set unless tailBitsFree asks for them free. The
    // garbage_tail rows then show that free tail bits never lengthen a run.
    Load(bitmap, c.size, c.used, /*tailBitsUsed=*/!c.tailBitsFree);
    // The same rows run under whichever search the suite parameter selects, so both searches must
    // give identical answers.
    bitmap.SetSearch(GetParam());
    std::uint64_t start = kUntouched;
    const bool found =
        c.limit == kNoLimit ? bitmap.FindFreeRun(c.n, &start) : bitmap.FindFreeRunBelow(c.n, c.limit, &start);
    EXPECT_EQ(found, c.expected.has_value());
    EXPECT_EQ(start, c.expected.value_or(kUntouched));  // a failed search leaves the output alone
  }
}

// Every row is run once with the indexed search and once with the reference scan.
INSTANTIATE_TEST_SUITE_P(BothSearches, FreeRunSearchTable,
                         ::testing::Values(FreeRunSearch::Indexed, FreeRunSearch::LinearReference),
                         [](const auto& info) {
                           return info.param == FreeRunSearch::Indexed ? std::string("Indexed")
                                                                       : std::string("Reference");
                         });

TEST(FreeRunSearch, MarkingClustersChangesTheAnswer) {
  VolumeBitmap bitmap;
  Load(bitmap, 10000, {{0, 3}});
  std::uint64_t start = 0;
  ASSERT_TRUE(bitmap.FindFreeRun(100, &start));
  EXPECT_EQ(start, 3u);

  bitmap.MarkUsed(50, 1);  // splits the head run: 3..49 is too short now
  // Cluster 50 is used now, so 3..49 holds only 47, and the first run of 100 starts at 51.
  ASSERT_TRUE(bitmap.FindFreeRun(100, &start));
  EXPECT_EQ(start, 51u);
  EXPECT_TRUE(bitmap.FindFreeRun(47, &start));
  // 3..49 is exactly 47 clusters, so the head run fits again once n shrinks to 47.
  EXPECT_EQ(start, 3u);

  bitmap.MarkUsed(0, 9999);  // everything but the last cluster, which is never handed out
  // Only cluster 9999 is still free, and the last cluster is never handed out.
  EXPECT_FALSE(bitmap.FindFreeRun(1, &start));

  bitmap.MarkFree(2000, 100);  // a hole across a leaf boundary of the index
  ASSERT_TRUE(bitmap.FindFreeRun(100, &start));
  EXPECT_EQ(start, 2000u);
  // The hole is exactly 100 clusters, 2000..2099, so one more cannot fit.
  EXPECT_FALSE(bitmap.FindFreeRun(101, &start));
  EXPECT_TRUE(bitmap.IsUsed(1999));
  EXPECT_FALSE(bitmap.IsUsed(2000));
  EXPECT_FALSE(bitmap.IsUsed(2099));
  EXPECT_TRUE(bitmap.IsUsed(2100));

  bitmap.MarkFree(9000, 5000);  // past the end: only clusters up to 9999 change
  // 9000..9999 is 1000 free clusters, but the last is excluded, so 999 fit and 1000 do not.
  ASSERT_TRUE(bitmap.FindFreeRun(999, &start));
  EXPECT_EQ(start, 9000u);
  EXPECT_FALSE(bitmap.FindFreeRun(1000, &start));
  EXPECT_TRUE(bitmap.IsUsed(10000));
  // 10000 = 156 * 64 + 16, so the last word covers clusters 9984..10047. Shifting by 16 drops the
  // 16 real clusters and leaves 48 tail bits, which must all be ones.
  EXPECT_EQ(bitmap.Words().back() >> (10000 % 64), ~0ull >> (10000 % 64));  // bits past the end stay set
}

TEST(FreeRunSearch, MarkingEmptyOrOutsideRangesChangesNothing) {
  VolumeBitmap bitmap;
  Load(bitmap, 300, {});
  const std::vector<std::uint64_t> before = bitmap.Words();
  bitmap.MarkUsed(10, 0);
  bitmap.MarkUsed(300, 5);
  bitmap.MarkUsed(~0ull - 1, ~0ull);  // start + count would wrap
  EXPECT_EQ(bitmap.Words(), before);
  // Only clusters 290..299 become used, leaving 0..289, exactly 290 clusters free.
  bitmap.MarkUsed(290, ~0ull);  // count past the end is clipped
  std::uint64_t start = 0;
  ASSERT_TRUE(bitmap.FindFreeRun(290, &start));
  EXPECT_EQ(start, 0u);
  EXPECT_FALSE(bitmap.FindFreeRun(291, &start));
}

TEST(FreeRunSearch, ReassignReplacesTheIndex) {
  VolumeBitmap bitmap;
  Load(bitmap, 5000, {});
  // A second Load replaces the 5000-cluster state. Clusters 50..98 give 49 usable clusters, so a
  // run of 50 must fail.
  Load(bitmap, 100, {{0, 50}});
  std::uint64_t start = 0;
  ASSERT_TRUE(bitmap.FindFreeRun(49, &start));
  EXPECT_EQ(start, 50u);
  EXPECT_FALSE(bitmap.FindFreeRun(50, &start));
  EXPECT_EQ(bitmap.Size(), 100u);
}

}  // namespace
}  // namespace vornel
