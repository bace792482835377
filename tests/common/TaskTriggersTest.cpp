// What the Windows Task Scheduler is given, worked out without it: the triggers of each repetition
// (the monthly edge days included) and the action's arguments, quoted as Windows splits them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TaskTriggers.h"

namespace vornel::common {
namespace {

TaskTrigger Monthly(const std::string& start, std::uint32_t days, std::uint16_t months, bool lastDay) {
  TaskTrigger t;
  t.kind = TriggerKind::Monthly;
  t.startBoundary = start;
  t.daysOfMonth = days;
  t.monthsOfYear = months;
  t.runOnLastDayOfMonth = lastDay;
  return t;
}

TEST(TaskTriggers, EachRepetitionStartsAtTheChosenLocalTime) {
  TaskTrigger daily;
  daily.startBoundary = "2027-03-01T02:30:00";
  EXPECT_EQ(TriggersFor(ScheduleRepeat::Daily, {2027, 3, 1, 2, 30}), std::vector<TaskTrigger>{daily});

  TaskTrigger weekly;
  weekly.kind = TriggerKind::Weekly;
  weekly.startBoundary = "2027-03-01T02:30:00";
  weekly.daysOfWeek = 1u << 1;  // 2027-03-01 is a Monday
  EXPECT_EQ(TriggersFor(ScheduleRepeat::Weekly, {2027, 3, 1, 2, 30}), std::vector<TaskTrigger>{weekly});
  weekly.startBoundary = "2027-03-07T00:05:00";
  weekly.daysOfWeek = 1u << 0;  // a Sunday
  EXPECT_EQ(TriggersFor(ScheduleRepeat::Weekly, {2027, 3, 7, 0, 5}), std::vector<TaskTrigger>{weekly});
}

TEST(TaskTriggers, MonthlyOnTheDayOrTheLastDayOfAMonthTooShortForIt) {
  constexpr std::uint16_t kAll = 0x0FFF, kFebruary = 0x0002;
  struct Case {
    int day;
    std::vector<TaskTrigger> expected;
  };
  const Case cases[] = {
      {1, {Monthly("2027-01-01T22:00:00", 1u << 0, kAll, false)}},
      {28, {Monthly("2027-01-28T22:00:00", 1u << 27, kAll, false)}},
      {29,
       {Monthly("2027-01-29T22:00:00", 1u << 28, kAll & ~kFebruary, false),
        Monthly("2027-01-29T22:00:00", 0, kFebruary, true)}},
      {30,
       {Monthly("2027-01-30T22:00:00", 1u << 29, kAll & ~kFebruary, false),
        Monthly("2027-01-30T22:00:00", 0, kFebruary, true)}},
      {31, {Monthly("2027-01-31T22:00:00", 0, kAll, true)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TriggersFor(ScheduleRepeat::Monthly, {2027, 1, c.day, 22, 0}), c.expected) << "day " << c.day;
}

TEST(TaskTriggers, ArgumentsAreQuotedAsWindowsSplitsThem) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"defrag", "--quiet", "--mode", "depth", "--", "C:"}, "defrag --quiet --mode depth -- C:"},
      {{"C:\\Games\\"}, "C:\\Games\\"},              // no quote: backslashes stand as they are
      {{"C:\\My Games\\"}, "\"C:\\My Games\\\\\""},  // before the closing quote: doubled
      {{""}, "\"\""},                                // an empty argument is kept
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},        // a quote inside is escaped
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},                // backslashes before a quote: doubled, plus one
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsArguments(c.arguments), c.expected) << c.expected;
}

}  // namespace
}  // namespace vornel::common
