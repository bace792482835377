// A record's extents and its separately kept name survive every way records are copied, moved and
// reassigned as the lists grow: one extent sits in the record itself, more on the heap, and a
// list switches between the two.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/volume/FileRecord.h"

namespace vornel {
namespace {

std::vector<Extent> Made(std::size_t count) {
  std::vector<Extent> extents;
  for (std::size_t i = 0; i < count; ++i) extents.push_back({1000 + 10 * i, 1 + i});
  return extents;
}

void ExpectHolds(const ExtentList& list, const std::vector<Extent>& expected) {
  ASSERT_EQ(list.size(), expected.size());
  EXPECT_EQ(list.empty(), expected.empty());
  std::size_t i = 0;
  for (const Extent& extent : list) {
    EXPECT_EQ(extent.Lcn, expected[i].Lcn) << i;
    EXPECT_EQ(extent.Length, expected[i].Length) << i;
    ++i;
  }
}

TEST(ExtentList, CopiesMovesAndReassignsAcrossTheInlineAndHeapForms) {
  for (const std::size_t count : {0u, 1u, 2u, 7u}) {
    SCOPED_TRACE(count);
    ExtentList built;
    for (const Extent& extent : Made(count)) built.push_back(extent);
    ExpectHolds(built, Made(count));

    ExtentList copy(built);
    ExpectHolds(copy, Made(count));
    EXPECT_TRUE(copy == built);

    ExtentList moved(std::move(copy));
    ExpectHolds(moved, Made(count));
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    copy.push_back({5, 5});     // and usable again
    ExpectHolds(copy, {{5, 5}});

    // Each form assigned over each other form, by copy and by move.
    for (const std::size_t other : {0u, 1u, 3u}) {
      ExtentList target;
      target = Made(other);
      target = built;
      ExpectHolds(target, Made(count));
      ExtentList source;
      source = Made(other);
      target = std::move(source);
      ExpectHolds(target, Made(other));
    }

    built.clear();
    ExpectHolds(built, {});
    built.reserve(count + 2);
    for (const Extent& extent : Made(count + 2)) built.push_back(extent);
    ExpectHolds(built, Made(count + 2));
  }
}

TEST(FileRecordStorage, ANameKeptApartFromThePathSurvivesCopiesAndMoves) {
  FileRecord record;
  record.Path = "E:\\DOCS\\A.BIN";
  record.SetName("a.bin");  // the target was asked in other letter case
  record.Extents = Made(3);
  FileRecord copy = record;
  EXPECT_EQ(copy.Name(), "a.bin");
  ExpectHolds(copy.Extents, Made(3));
  std::vector<FileRecord> list;
  list.push_back(std::move(copy));
  for (int i = 0; i < 20; ++i) list.push_back(record);  // moved as the vector grows
  for (const FileRecord& r : list) EXPECT_EQ(r.Name(), "a.bin");
  record.SetName("A.BIN");  // the tail again: nothing kept apart
  EXPECT_EQ(record.Name(), "A.BIN");
  EXPECT_EQ(list.front().Name(), "a.bin");
}

}  // namespace
}  // namespace vornel
