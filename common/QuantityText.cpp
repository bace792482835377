/*
 * Parses and writes the quantities the programs take as text: byte sizes with binary units,
 * durations in hours, minutes and seconds, and percentages in hundredths. The parsers share
 * ReadDigits, which checks for overflow before each digit, and they reject zero, out-of-range or
 * malformed text instead of clamping it. The writers give the shortest exact form of a value.
 */
#include "common/QuantityText.h"

#include <cctype>
#include <limits>

namespace vornel::common {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The digits at text[*at...], advancing *at; nothing when there are none or they overflow `limit`.
std::optional<std::uint64_t> ReadDigits(const std::string& text, std::size_t* at, std::uint64_t limit) {
  const std::size_t start = *at;
  std::uint64_t value = 0;
  for (; *at < text.size() && IsDigit(text[*at]); ++*at) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[*at] - '0');
    // value*10+digit stays within limit exactly when value <= (limit-digit)/10: with limit 100,
    // '100' passes (10 <= 10) but '101' fails (10 > 9).
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (*at == start) return std::nullopt;
  return value;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

constexpr std::int64_t kMostSeconds = 100LL * 24 * 3600;

}  // namespace

std::optional<std::uint64_t> ParseByteSize(const std::string& text) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::size_t at = 0;
  const auto number = ReadDigits(text, &at, kLimit);
  if (!number || *number == 0) return std::nullopt;
  std::string unit;
  for (std::size_t i = at; i < text.size(); ++i) unit += Lower(text[i]);
  int shift = 0;
  if (!unit.empty()) {
    const std::string suffix = unit.substr(1);
    // The rest of the text, lowercased, must be one unit letter alone or followed by 'b' or 'ib':
    // '10M', '10mb' and '10MiB' all give 10 << 20, while '10 M' and '10b' are refused.
    if (suffix != "" && suffix != "b" && suffix != "ib") return std::nullopt;
    switch (unit[0]) {
      case 'k':
        shift = 10;
        break;
      case 'm':
        shift = 20;
        break;
      case 'g':
        shift = 30;
        break;
      case 't':
        shift = 40;
        break;
      default:
        return std::nullopt;
    }
  }
  // Keeps the shifted result at most 2^63: with 't' the number may be at most 2^23.
  if (*number > (kLimit >> shift)) return std::nullopt;
  return *number << shift;
}

std::optional<std::int64_t> ParseDurationSeconds(const std::string& text) {
  std::size_t at = 0;
  std::int64_t total = 0;
  int lastUnit = 4;  // each part's unit must be smaller than the one before it
  while (at < text.size()) {
    const auto number = ReadDigits(text, &at, static_cast<std::uint64_t>(kMostSeconds));
    if (!number || at == text.size()) return std::nullopt;
    const char unit = Lower(text[at++]);
    const int rank = unit == 'h' ? 3 : unit == 'm' ? 2 : unit == 's' ? 1 : 0;
    // Every number needs a unit, and units must fall strictly: '1h30m' gives 5400, while '90',
    // '30m1h' and '1m1m' are refused.
    if (rank == 0 || rank >= lastUnit) return std::nullopt;
    lastUnit = rank;
    const std::int64_t factor = rank == 3 ? 3600 : rank == 2 ? 60 : 1;
    total += static_cast<std::int64_t>(*number) * factor;
    if (total > kMostSeconds) return std::nullopt;
  }
  if (total == 0) return std::nullopt;
  return total;
}

std::optional<std::uint32_t> ParsePercentHundredths(const std::string& text) {
  std::size_t at = 0;
  const auto whole = ReadDigits(text, &at, 100);
  if (!whole) return std::nullopt;
  std::uint32_t hundredths = static_cast<std::uint32_t>(*whole) * 100;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    std::uint32_t scale = 10;
    // At most two decimals, weighted 10 then 1: '12.5' gives 1250 and '12.05' gives 1205; a third
    // decimal is left unread and fails the end check.
    for (; at < text.size() && IsDigit(text[at]) && at - start < 2; ++at, scale /= 10)
      hundredths += static_cast<std::uint32_t>(text[at] - '0') * scale;
    if (at == start) return std::nullopt;
  }
  if (at < text.size() && text[at] == '%') ++at;
  if (at != text.size() || hundredths > 10000) return std::nullopt;
  return hundredths;
}

std::string ByteSizeText(std::uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Steps up only while the value divides exactly: 2048 gives '2 KiB', 1536 stays '1536 bytes' and
  // 0 stays '0 bytes'.
  while (unit < 4 && bytes % 1024 == 0 && bytes >= 1024) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

std::string DurationText(std::int64_t seconds) {
  std::string text;
  // Zero parts are left out unless the whole value is zero: 3661 gives '1h1m1s', 3600 gives '1h'
  // and 0 gives '0s'.
  if (seconds >= 3600) text += std::to_string(seconds / 3600) + "h";
  if (seconds % 3600 >= 60) text += std::to_string(seconds % 3600 / 60) + "m";
  if (seconds % 60 != 0 || seconds == 0) text += std::to_string(seconds % 60) + "s";
  return text;
}

std::string PercentText(std::uint32_t hundredths) {
  std::string text = std::to_string(hundredths / 100);
  if (hundredths % 100 != 0) {
    // 1250 gives '12.5%' and 1205 gives '12.05%'; the second decimal appears only when it is
    // nonzero.
    text += "." + std::to_string(hundredths % 100 / 10);
    if (hundredths % 10 != 0) text += std::to_string(hundredths % 10);
  }
  return text + "%";
}

}  // namespace vornel::common
