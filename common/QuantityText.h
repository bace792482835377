// The quantities a user writes on a command line or in a settings field: a size ("64M"), a
// duration ("30m", "1h30m") and a percentage ("10", "12.5%"). Read strictly: anything but the
// forms below is refused, so a typo never becomes a different limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vornel::common {

// Digits, then an optional unit K, M, G or T (powers of 1024, any case, optionally followed by
// "B" or "iB"); a plain number is bytes. Zero and sizes beyond 2^63 bytes are refused.
std::optional<std::uint64_t> ParseByteSize(const std::string& text);

// One or more parts of digits and a unit, largest unit first: "2h", "30m", "45s", "1h30m". A plain
// number is refused (minutes or seconds would be a guess), and so are zero and more than 100 days.
std::optional<std::int64_t> ParseDurationSeconds(const std::string& text);

// A number from 0 to 100 with at most two decimals, optionally followed by "%"; hundredths of a
// percent, so "12.5" is 1250.
std::optional<std::uint32_t> ParsePercentHundredths(const std::string& text);

// The forms above written back: "64 MiB", "1h30m", "12.5%".
std::string ByteSizeText(std::uint64_t bytes);
std::string DurationText(std::int64_t seconds);
std::string PercentText(std::uint32_t hundredths);

}  // namespace vornel::common
