/*
 * Tests DecideIntelligentMode, which reads the analysis line and the history's last line, if there
 * is one, and picks LibraryMode Fast or Depth; it also tests the date helpers beneath it. The
 * table gives Fast only when the last line is readable and dated from today back to 29 days
 * before. Its volume text must also match wherever the analysis line's is at least as long, and
 * its counts in fields 2 and 4 must be no lower than the analysis line's. Any unreadable line or
 * failed rule gives Depth.
 */
#include <gtest/gtest.h>

#include "common/IntelligentMode.h"

namespace vornel::common {
namespace {

// Fixed so the age rule never depends on the day the tests run; every history date in the table is
// counted from this one.
constexpr CalendarDate kToday{2026, 3, 10};

struct DecisionCase {
  const char* name;
  std::string analysis;
  // nullopt stands for no history at all, while the empty-string case is a history whose last line
  // is empty; both decide Depth.
  std::optional<std::string> lastLine;
  LibraryMode expected;
};

class DecisionTable : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTable, Decides) {
  const DecisionCase& c = GetParam();
  std::optional<std::string_view> last;
  // The view points into the case's own string, which GetParam keeps alive for the whole call.
  if (c.lastLine) last = *c.lastLine;
  EXPECT_EQ(DecideIntelligentMode(c.analysis, last, kToday), c.expected);
}

// The analysis line: 12 fragmented files, 4 fragmented cells on C:.
const std::string kNow = "2026-03-10|12|0|4|0|C:|0|0";

// Most cases change one field of a matching pair that decides Fast (a history 9 days old with the
// same counts and volume text), so each variant shows which field alone turns the decision.
INSTANTIATE_TEST_SUITE_P(
    Steps, DecisionTable,
    ::testing::Values(DecisionCase{"NoHistory", kNow, std::nullopt, LibraryMode::Depth},
                      DecisionCase{"SameAsLastPass", kNow, "2026-03-01|12|3|4|1|C:|7|2", LibraryMode::Fast},
                      DecisionCase{"FewerThanLastPass", kNow, "2026-03-01|20|3|9|1|C:|7|2", LibraryMode::Fast},
                      // The date rule crosses a month end: 29 days before 2026-03-10 is 2026-02-09.
                      DecisionCase{"TwentyNineDaysOld", kNow, "2026-02-09|12|3|4|1|C:|7|2", LibraryMode::Fast},
                      DecisionCase{"ThirtyDaysOld", kNow, "2026-02-08|12|3|4|1|C:|7|2", LibraryMode::Depth},
                      DecisionCase{"DatedToday", kNow, "2026-03-10|12|3|4|1|C:|7|2", LibraryMode::Fast},
                      DecisionCase{"DatedInTheFuture", kNow, "2026-03-11|12|3|4|1|C:|7|2", LibraryMode::Depth},
                      DecisionCase{"LongerVolumeText", "2026-03-10|12|0|4|0|C:D:|0|0", "2026-03-01|12|3|4|1|C:|7|2",
                                   LibraryMode::Depth},
                      DecisionCase{"SameLengthOtherVolume", "2026-03-10|12|0|4|0|D:|0|0", "2026-03-01|12|3|4|1|C:|7|2",
                                   LibraryMode::Depth},
                      // A shorter volume text is not compared: the decision goes on to the counts.
                      DecisionCase{"ShorterVolumeTextNotCompared", "2026-03-10|12|0|4|0|D:|0|0",
                                   "2026-03-01|12|3|4|1|C:E:|7|2", LibraryMode::Fast},
                      DecisionCase{"MoreFragmentedFiles", "2026-03-10|13|0|4|0|C:|0|0", "2026-03-01|12|3|4|1|C:|7|2",
                                   LibraryMode::Depth},
                      DecisionCase{"MoreRedCells", "2026-03-10|12|0|5|0|C:|0|0", "2026-03-01|12|3|4|1|C:|7|2",
                                   LibraryMode::Depth},
                      // Fields 3 and 5 (after the last pass) never take part.
                      DecisionCase{"AfterPassValuesIgnored", "2026-03-10|12|0|4|0|C:|0|0", "2026-03-01|12|0|4|0|C:|7|2",
                                   LibraryMode::Fast},
                      DecisionCase{"HistoryMissingSixthField", kNow, "2026-03-01|12|3|4|1||7|2", LibraryMode::Depth},
                      DecisionCase{"HistoryNotADate", kNow, "yesterday|12|3|4|1|C:|7|2", LibraryMode::Depth},
                      DecisionCase{"HistoryImpossibleDate", kNow, "2026-02-30|12|3|4|1|C:|7|2", LibraryMode::Depth},
                      DecisionCase{"HistoryCountNotANumber", kNow, "2026-03-01|many|3|4|1|C:|7|2", LibraryMode::Depth},
                      DecisionCase{"HistoryCellsNotANumber", kNow, "2026-03-01|12|3|4x|1|C:|7|2", LibraryMode::Depth},
                      DecisionCase{"HistoryEmptyLine", kNow, "", LibraryMode::Depth},
                      DecisionCase{"HistoryGarbage", kNow, "\xff\xfe\"|||", LibraryMode::Depth},
                      DecisionCase{"AnalysisLineUnreadable", "2026-03-10|12|0|4|0||0|0", "2026-03-01|12|3|4|1|C:|7|2",
                                   LibraryMode::Depth}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// ParseIsoDate takes only a four-digit year and a two-digit month and day with nothing around
// them, and it checks the day against the month, accepting a leap day only in a leap year.
// DaysBetween counts real days from its first date to its second across a year end, and it turns
// negative when the two are swapped, giving 30 and -30 here.
TEST(CalendarDate, ParsesOnlyTheSummaryLineForm) {
  EXPECT_TRUE(ParseIsoDate("2024-02-29"));
  EXPECT_FALSE(ParseIsoDate("2023-02-29"));
  EXPECT_FALSE(ParseIsoDate("2024-2-29"));
  EXPECT_FALSE(ParseIsoDate("2024-02-29 "));
  EXPECT_FALSE(ParseIsoDate("+024-02-09"));
  EXPECT_EQ(DaysBetween({2024, 12, 31}, {2025, 1, 30}), 30);
  EXPECT_EQ(DaysBetween({2025, 1, 30}, {2024, 12, 31}), -30);
}

}  // namespace
}  // namespace vornel::common
