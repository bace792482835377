/*
 * Compares the fresh analysis line with the last history line field by field, using SplitFields
 * and the calendar helpers. The first failed check or unreadable field returns Depth, and Fast
 * comes only after every check passes.
 */
#include "common/IntelligentMode.h"

#include <charconv>
#include <string>
#include <vector>

#include "common/FieldSplit.h"

namespace vornel::common {

namespace {

// The summary lines write 32-bit values as signed decimals.
std::optional<long long> ReadInteger(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

// Fields numbered from 1 as the summary line's layout names them.
struct SummaryFields {
  std::vector<std::string> pieces;
  // There is no range check here: the size test before any Field call guarantees eight pieces.
  const std::string& Field(size_t n) const { return pieces[n - 1]; }
};

}  // namespace

LibraryMode DecideIntelligentMode(std::string_view analysisLine, std::optional<std::string_view> lastHistoryLine,
                                  const CalendarDate& today) {
  if (!lastHistoryLine) return LibraryMode::Depth;

  const SummaryFields current{SplitFields(analysisLine, '|')};
  const SummaryFields last{SplitFields(*lastHistoryLine, '|')};
  if (current.pieces.size() < 8 || last.pieces.size() < 8) return LibraryMode::Depth;

  const auto lastDate = ParseIsoDate(last.Field(1));
  if (!lastDate) return LibraryMode::Depth;
  const long age = DaysBetween(*lastDate, today);
  // Counts the days from the last pass to today: 29 goes on, 30 returns Depth, and a negative age
  // means a future date.
  if (age >= 30 || age < 0) return LibraryMode::Depth;

  const std::string& currentKeys = current.Field(6);
  const std::string& lastKeys = last.Field(6);
  // A shorter current key string passes whatever it holds, while equal lengths must match exactly:
  // "CD" against "CDE" passes, "CE" against "CD" does not.
  if (currentKeys.size() > lastKeys.size()) return LibraryMode::Depth;
  if (currentKeys.size() == lastKeys.size() && currentKeys != lastKeys) return LibraryMode::Depth;

  const auto currentFragmented = ReadInteger(current.Field(2));
  const auto lastFragmented = ReadInteger(last.Field(2));
  const auto currentCells = ReadInteger(current.Field(4));
  const auto lastCells = ReadInteger(last.Field(4));
  if (!currentFragmented || !lastFragmented || !currentCells || !lastCells) return LibraryMode::Depth;
  // Equal counts pass; only a rise in field 2 or field 4 forces Depth.
  if (*currentFragmented > *lastFragmented) return LibraryMode::Depth;
  if (*currentCells > *lastCells) return LibraryMode::Depth;
  return LibraryMode::Fast;
}

}  // namespace vornel::common
