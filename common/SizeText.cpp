/*
 * Turns byte counts and free-space ratios into display texts. SizeText and FreePercentText format
 * through FormatTwoDecimals, which rounds with to_chars and then inserts the caller's separators;
 * DriveInfoLine joins the sizes and whole percentages into one '|'-separated line.
 */
#include "common/SizeText.h"

#include <charconv>
#include <cmath>

namespace vornel::common {

std::string FormatTwoDecimals(double value, const DigitSeparators& separators) {
  // to_chars, unlike printf, ignores the C locale, so the point below is always '.'.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  // When to_chars fails, the end is the buffer's start, so the text stays empty and the function
  // returns an empty string.
  std::string plain(buffer, result.ec == std::errc{} ? result.ptr : buffer);
  std::string sign;
  // The sign is set aside so that grouping counts only digits: -1234.5 becomes "-1,234.50".
  if (!plain.empty() && plain[0] == '-') {
    sign = "-";
    plain.erase(0, 1);
  }
  const size_t point = plain.find('.');
  const std::string whole = plain.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : plain.substr(point + 1);

  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A separator goes before each digit whose remaining count is a multiple of three: "1234567"
    // gets one before "234" and one before "567".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += separators.thousands;
    grouped += whole[i];
  }
  return sign + grouped + (fraction.empty() ? "" : separators.decimal + fraction);
}

std::string SizeText(int64_t bytes, const DigitSeparators& separators) {
  constexpr int64_t kKilo = 1024, kMega = int64_t{1} << 20, kGiga = int64_t{1} << 30;
  const double value = static_cast<double>(bytes);
  // Example: 1610612736 bytes is 1.5 × 2^30, giving "1.50 GB".
  if (bytes >= kGiga) return FormatTwoDecimals(value / static_cast<double>(kGiga), separators) + " GB";
  if (bytes >= kMega) return FormatTwoDecimals(value / static_cast<double>(kMega), separators) + " MB";
  if (bytes >= kKilo) return FormatTwoDecimals(value / static_cast<double>(kKilo), separators) + " KB";
  // Counts below 1024, negative ones included, are printed whole: "-5 Byte".
  return std::to_string(bytes) + " Byte";
}

std::string FreePercentText(uint64_t available, uint64_t total, const DigitSeparators& separators) {
  const double percent = total == 0 ? 0.0 : static_cast<double>(available) * 100.0 / static_cast<double>(total);
  return FormatTwoDecimals(percent, separators) + "%";
}

int FreePercentWhole(uint64_t available, uint64_t total) {
  if (total == 0) return 0;
  // Truncated, not rounded: 2 of 3 bytes gives 66.
  return static_cast<int>(std::trunc(static_cast<double>(available) * 100.0 / static_cast<double>(total)));
}

std::string DriveInfoLine(const std::string& root, const std::string& fileSystem, uint64_t available, uint64_t total,
                          uint64_t totalFree, const DigitSeparators& separators) {
  // The whole percentage is computed once, so the free and used figures always add up to 100.
  const int freePercent = FreePercentWhole(available, total);
  return root + "|" + fileSystem + "|" + SizeText(static_cast<int64_t>(total), separators) + "|" +
         SizeText(static_cast<int64_t>(total - totalFree), separators) + "|" +
         SizeText(static_cast<int64_t>(available), separators) + "|" + std::to_string(freePercent) + "|" +
         std::to_string(100 - freePercent);
}

}  // namespace vornel::common
