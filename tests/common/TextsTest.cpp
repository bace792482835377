#include <gtest/gtest.h>

#include "common/PassClock.h"
#include "common/SizeText.h"
#include "common/TimeText.h"

namespace vornel::common {
namespace {

const DigitSeparators kEnglish{",", "."};
const DigitSeparators kGerman{".", ","};

TEST(SizeText, UnitsAndSeparators) {
  struct Case {
    int64_t bytes;
    const DigitSeparators& separators;
    const char* expected;
  };
  for (const Case& c : {
           Case{500107862016, kEnglish, "465.76 GB"},
           Case{1048575, kEnglish, "1,024.00 KB"},
           Case{1048576, kEnglish, "1.00 MB"},
           Case{1073741823, kEnglish, "1,024.00 MB"},
           Case{int64_t{5000} << 30, kGerman, "5.000,00 GB"},
           Case{1024, kEnglish, "1.00 KB"},
           Case{1023, kEnglish, "1023 Byte"},
           Case{0, kEnglish, "0 Byte"},
       }) {
    EXPECT_EQ(SizeText(c.bytes, c.separators), c.expected) << c.bytes;
  }
  EXPECT_EQ(FormatTwoDecimals(1234567.891, DigitSeparators{"\u202f", ","}), "1\u202f234\u202f567,89");
  EXPECT_EQ(FormatTwoDecimals(-1234.5, kEnglish), "-1,234.50");
}

TEST(SizeText, DriveInformationLine) {
  // 1 GiB volume, 256 MiB free of which 192 MiB available to the user.
  EXPECT_EQ(DriveInfoLine("C:\\", "FAT32", 192u << 20, 1u << 30, 256u << 20, kEnglish),
            "C:\\|FAT32|1.00 GB|768.00 MB|192.00 MB|18|82");
  EXPECT_EQ(FreePercentText(1, 8, kEnglish), "12.50%");
  // A drive whose size could not be read must not divide by zero.
  EXPECT_EQ(FreePercentText(0, 0, kEnglish), "0.00%");
  EXPECT_EQ(DriveInfoLine("E:\\", "", 0, 0, 0, kEnglish), "E:\\||0 Byte|0 Byte|0 Byte|0|100");
}

TEST(TimeText, ElapsedAndRemaining) {
  EXPECT_EQ(ElapsedText(3723), "01 小时 , 02 分钟        03 秒      ");
  EXPECT_EQ(ElapsedText(25 * 3600 + 5), "01 小时 , 00 分钟        05 秒      ");  // within one day
  EXPECT_EQ(RemainingText(6), "6 分钟   . ");
  EXPECT_EQ(RemainingText(125), "2 小时 , 5 分钟   . ");
  EXPECT_EQ(EstimateRemainingMinutes(2, 100), 6);
  EXPECT_EQ(EstimateRemainingMinutes(20, 10), std::nullopt);  // minutes not below progress
  EXPECT_EQ(EstimateRemainingMinutes(0, 100), std::nullopt);
  EXPECT_EQ(EstimateRemainingMinutes(5, 0), std::nullopt);
  EXPECT_EQ(EstimateRemainingMinutes(5, 400), std::nullopt);
}

TEST(PassClock, StageProgressAccumulatesIncreases) {
  StageProgress progress;
  progress.Start();
  progress.OnProgress(0, 10, 0);
  EXPECT_EQ(progress.Maximum(), 10);  // a stage of ten items: the bar is full from position 10
  progress.OnProgress(9, 10, 90);
  progress.OnProgress(0, 500, 0);  // the next stage starts from 0
  EXPECT_EQ(progress.Maximum(), 100);
  progress.OnProgress(50, 500, 10);
  EXPECT_EQ(progress.Accumulated(), 100);
  progress.OnProgress(0, 0, 100);
  EXPECT_EQ(progress.Position(), 100);
  EXPECT_EQ(progress.Accumulated(), 100);  // the end of the pass adds nothing
}

TEST(PassClock, TickShowsEstimateThenHint) {
  ElapsedClock clock;
  clock.Start(0);
  // Before any move: elapsed only.
  auto tick = clock.OnTick(2000, "Analyzed: C:\\a", 0);
  EXPECT_EQ(tick.label, std::string(kElapsedPrefix) + ElapsedText(2) + " ");
  EXPECT_FALSE(tick.largeFileHint);

  clock.OnMoveAnnounced("Part1 C:\\big");
  clock.OnMoveAnnounced("Part1 C:\\other");         // only the first counts
  tick = clock.OnTick(4000, "Part1 C:\\other", 0);  // takes the mark; label differs: remembered
  EXPECT_FALSE(tick.largeFileHint);
  tick = clock.OnTick(4000 + 120000, "Part1 C:\\next", 100);  // 2 minutes, 100 done: 6 left
  EXPECT_EQ(tick.remainingMinutes, 6);
  EXPECT_EQ(tick.label, std::string(kElapsedPrefix) + ElapsedText(124) + " " + kRemainingPrefix + "6 分钟   . ");
  tick = clock.OnTick(6000 + 120000, "Part1 C:\\next", 100);  // the same file still: the hint
  EXPECT_TRUE(tick.largeFileHint);
  EXPECT_EQ(tick.label, std::string(kElapsedPrefix) + ElapsedText(126) + kLargeFileHint);
}

}  // namespace
}  // namespace vornel::common
