// The command-line program's own logic: the status line within the terminal's width, the map's
// cell bookkeeping and its text form, the refusal of a pass on a solid-state drive.
#include <gtest/gtest.h>

#include <map>

#include "tools/ClusterMap.h"
#include "tools/MapRender.h"
#include "tools/RunDeadline.h"
#include "tools/SolidStateCheck.h"
#include "tools/StatusLine.h"

namespace vornel::cli {
namespace {

TEST(CliStatusLine, ShortensPathsInTheMiddleByColumns) {
  struct Case {
    std::string path;
    size_t columns;
    std::string expected;
  };
  for (const Case& c : {
           Case{"C:\\short.txt", 40, "C:\\short.txt"},
           Case{"C:\\Very Long Folder\\Deeper\\report.txt", 20, "C:\\...per\\report.txt"},
           // Wide characters take two columns each and are never cut in half.
           Case{"C:\\日本語のフォルダー\\ファイル.dat", 16, "C:\\...ァイル.dat"},
           Case{"C:\\abcdef", 3, "..."},
       }) {
    const std::string shortened = ShortenMiddle(c.path, c.columns);
    EXPECT_EQ(shortened, c.expected) << c.path;
    EXPECT_LE(TextColumns(shortened), c.columns);
  }
  EXPECT_EQ(TextColumns("日本"), 4u);
  EXPECT_EQ(TextColumns("Ñotes ü"), 7u);
}

TEST(CliStatusLine, FitsTheTerminalAndShowsTheRunsFigures) {
  RunSnapshot s;
  s.phase = Phase::Defragmenting;
  s.stage = 2;
  s.willDefragCount = 300;
  s.analysedCount = 310;
  s.movedCount = 62;
  s.progress.OnProgress(0, 200, 0);
  s.progress.OnProgress(100, 200, 50);
  s.currentFile = "C:\\Очень длинная папка\\с ещё более длинным именем файла.dat";
  const StatusTimes times{75, 6, false};
  for (size_t columns : {40u, 79u, 200u}) {
    const std::string line = StatusLineText(s, times, columns);
    EXPECT_LE(TextColumns(line), columns) << line;
    EXPECT_EQ(line.rfind("Stage 2/4 optimize file fragments 50% | 00:01:15, ~6 min left", 0),
              columns >= 60 ? 0u : std::string::npos)
        << line;
  }
  const std::string wide = StatusLineText(s, times, 200);
  EXPECT_NE(wide.find("counted 300, analysed 310, moved 62 | C:\\Очень"), std::string::npos) << wide;

  s.phase = Phase::Analysing;
  s.analysedCount = 150;
  EXPECT_EQ(PercentOf(s), 50);
  s.analysedCount = 400;  // folders are analysed but not counted
  EXPECT_EQ(PercentOf(s), 100);
}

TEST(CliMap, CellsFollowTheLibrarysReports) {
  ClusterMap map;
  map.Apply(1, 1, 255, 1);          // first cell fragmented
  map.Apply(0, 2, 65280, 1);        // unchanged: not painted
  map.Apply(1, 73, 65280, 1);       // last of the first row
  map.Apply(1, 74, 16711680, 1);    // first of the second row
  map.Apply(1, 1606, 12500670, 1);  // last cell
  map.Apply(1, 1607, 255, 1);       // outside: ignored
  map.Apply(0, 1, 65280, 2);        // the pass combined the file of cell 1
  EXPECT_EQ(map.At(0, 0), CellClass::Contiguous);
  EXPECT_EQ(map.At(0, 1), CellClass::Empty);
  EXPECT_EQ(map.At(0, 72), CellClass::Contiguous);
  EXPECT_EQ(map.At(1, 0), CellClass::Directory);
  EXPECT_EQ(map.At(21, 72), CellClass::Unmovable);
  EXPECT_EQ(map.Count(CellClass::Fragmented), 0u);

  const std::vector<std::string> rows = RenderMap(map, false);
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows[0].substr(0, 3), "C..");
  EXPECT_EQ(rows[1][0], 'D');
  EXPECT_EQ(rows[21].back(), 'U');
  // In colour two rows share a line of half blocks.
  EXPECT_EQ(RenderMap(map, true).size(), 11u);
}

// --time-limit, read from a clock the test moves by hand: reached exactly at the limit, never
// without one, and counted from the deadline's own start rather than from the clock's zero.
TEST(CliRunDeadline, IsReachedAtTheLimitOfItsOwnClock) {
  std::int64_t nowMs = 5'000'000;
  const RunDeadline::Clock clock = [&nowMs] { return nowMs; };
  const RunDeadline limited(30 * 60, clock);
  const RunDeadline unlimited(std::nullopt, clock);
  struct Step {
    std::int64_t advanceMs;
    bool reached;
  };
  for (const Step& step : {Step{0, false}, Step{29 * 60 * 1000, false}, Step{59 * 1000 + 999, false}, Step{1, true},
                           Step{3'600'000, true}}) {
    nowMs += step.advanceMs;
    EXPECT_EQ(limited.Reached(), step.reached) << nowMs;
    EXPECT_FALSE(unlimited.Reached()) << nowMs;
  }
  EXPECT_EQ(limited.LimitSeconds(), 1800);
}

TEST(CliSolidState, APassIsRefusedOnlyForAVolumeKnownToBeOnASolidStateDrive) {
  using common::DiskKind;
  const std::map<std::string, DiskKind> kinds = {
      {"C:", DiskKind::SpinningDisk}, {"D:", DiskKind::SolidState}, {"E:", DiskKind::Image}, {"F:", DiskKind::Unknown}};
  const auto kindOf = [&kinds](const std::string& volume) { return kinds.at(volume); };
  EXPECT_EQ(SolidStateRefusal({"C:", "E:", "F:"}, kindOf), std::nullopt);
  const auto refusal = SolidStateRefusal({"C:", "D:", "E:"}, kindOf);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->rfind("D: is on a solid-state drive", 0), 0u) << *refusal;
  for (const char* why : {"gains nothing", "wears its flash", "--force"})
    EXPECT_NE(refusal->find(why), std::string::npos) << *refusal;
}

}  // namespace
}  // namespace vornel::cli
