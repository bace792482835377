// The sizes, durations and percentages the user writes: what each form means, and that a typo is
// refused rather than read as some other limit.
#include <gtest/gtest.h>

#include "common/QuantityText.h"

namespace vornel::common {
namespace {

// Suffixes are binary multiples (k = 2^10, M = 2^20, G = 2^30, T = 2^40), in either case,
// optionally followed by B or iB. 8388608T is 2^23 * 2^40 = 2^63 and is accepted, while one more T
// passes 2^63 and is refused. Zero is refused in every form, as are signs, fractions, spaces and
// trailing letters.
TEST(QuantityText, ByteSizes) {
  struct Case {
    const char* text;
    // std::nullopt marks text that must be refused.
    std::optional<std::uint64_t> bytes;
  };
  for (const Case& c : {
           Case{"64M", 64ull << 20},
           Case{"64m", 64ull << 20},
           Case{"64MB", 64ull << 20},
           Case{"64MiB", 64ull << 20},
           Case{"512", 512},
           Case{"1k", 1024},
           Case{"2G", 2ull << 30},
           Case{"1T", 1ull << 40},
           Case{"8388608T", 1ull << 63},
           Case{"8388609T", std::nullopt},  // beyond 2^63 bytes
           Case{"99999999999999999999", std::nullopt},
           Case{"0", std::nullopt},
           Case{"0M", std::nullopt},
           Case{"", std::nullopt},
           Case{"M", std::nullopt},
           Case{"-1M", std::nullopt},
           Case{"1.5M", std::nullopt},
           Case{"64 M", std::nullopt},
           Case{"64MBs", std::nullopt},
           Case{"64X", std::nullopt},
       })
    EXPECT_EQ(ParseByteSize(c.text), c.bytes) << c.text;
}

// Units h, m and s come in that order, each at most once, and a number may pass its unit's range
// ("90m" is 5400). "1H30M15S" is 3600 + 1800 + 15 = 5415. "2400h" is 8640000 s, exactly 100 days,
// the largest accepted; a zero total, a bare number, "d" and repeated or reordered units are
// refused.
TEST(QuantityText, Durations) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  for (const Case& c : {
           Case{"30m", 1800},
           Case{"2h", 7200},
           Case{"45s", 45},
           Case{"1h30m", 5400},
           Case{"1H30M15S", 5415},
           Case{"90m", 5400},
           Case{"2400h", 8640000},
           Case{"2401h", std::nullopt},  // more than 100 days
           Case{"30", std::nullopt},     // no unit
           Case{"0s", std::nullopt},
           Case{"0h0m", std::nullopt},
           Case{"30m1h", std::nullopt},  // units out of order
           Case{"1m1m", std::nullopt},
           Case{"1d", std::nullopt},
           Case{"m", std::nullopt},
           Case{"", std::nullopt},
           Case{"-5m", std::nullopt},
           Case{"99999999999999999999s", std::nullopt},
       })
    EXPECT_EQ(ParseDurationSeconds(c.text), c.seconds) << c.text;
}

// The result is in hundredths of a percent, so "12.5" is 1250 and "0.01%" is 1. Unlike sizes, zero
// is accepted; at most two decimals are allowed, with digits on both sides of the point, up to
// "100.00".
TEST(QuantityText, Percentages) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> hundredths;
  };
  for (const Case& c : {
           Case{"10", 1000},
           Case{"10%", 1000},
           Case{"12.5", 1250},
           Case{"0.01%", 1},
           Case{"0", 0},
           Case{"100", 10000},
           Case{"100.00", 10000},
           Case{"100.01", std::nullopt},
           Case{"101", std::nullopt},
           Case{"12.345", std::nullopt},
           Case{"12.", std::nullopt},
           Case{".5", std::nullopt},
           Case{"-1", std::nullopt},
           Case{"10%%", std::nullopt},
           Case{"", std::nullopt},
           Case{"ten", std::nullopt},
       })
    EXPECT_EQ(ParsePercentHundredths(c.text), c.hundredths) << c.text;
}

// Formatting picks the largest binary unit that divides the size exactly: 1536 is 1.5 KiB, so it
// stays in bytes, and 1000 is not a multiple of 1024. Durations leave out zero parts (7200 is
// "2h", 3661 is 1h + 1m + 1s), and percentages drop trailing zeros (1250 is "12.5%").
TEST(QuantityText, WrittenBack) {
  EXPECT_EQ(ByteSizeText(64ull << 20), "64 MiB");
  EXPECT_EQ(ByteSizeText(1536), "1536 bytes");  // not a whole KiB
  EXPECT_EQ(ByteSizeText(1000), "1000 bytes");
  EXPECT_EQ(ByteSizeText(3ull << 30), "3 GiB");
  EXPECT_EQ(DurationText(5400), "1h30m");
  EXPECT_EQ(DurationText(7200), "2h");
  EXPECT_EQ(DurationText(45), "45s");
  EXPECT_EQ(DurationText(3661), "1h1m1s");
  EXPECT_EQ(PercentText(1000), "10%");
  EXPECT_EQ(PercentText(1250), "12.5%");
  EXPECT_EQ(PercentText(1), "0.01%");
}

}  // namespace
}  // namespace vornel::common
