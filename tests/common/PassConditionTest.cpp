// The condition of a scheduled pass: strictly above the limit, compared without rounding, and
// said in words that match the decision.
#include <gtest/gtest.h>

#include "common/PassCondition.h"

namespace vornel::common {
namespace {

TEST(PassCondition, DefragmentsOnlyAboveTheLimit) {
  struct Case {
    FragmentedShare share;
    std::uint32_t limit;  // hundredths of a percent
    bool above;
    const char* text;
  };
  for (const Case& c : {
           Case{{12, 40}, 1000, true, "12 of 40 files are fragmented (30%), above 10%: defragmenting"},
           Case{{4, 40}, 1000, false, "4 of 40 files are fragmented (10%), not above 10%: nothing is moved"},
           // 1 of 3 is 33.333...%: above 33.33%, though it shows as 33.33%.
           Case{{1, 3}, 3333, true, "1 of 3 files are fragmented (33.33%), above 33.33%: defragmenting"},
           Case{{1, 3}, 3334, false, "1 of 3 files are fragmented (33.33%), not above 33.34%: nothing is moved"},
           Case{{0, 10}, 0, false, "0 of 10 files are fragmented (0%), not above 0%: nothing is moved"},
           Case{{1, 10}, 0, true, "1 of 10 files are fragmented (10%), above 0%: defragmenting"},
           Case{{0, 0}, 0, false, "0 of 0 files are fragmented (0%), not above 0%: nothing is moved"},
           Case{{10, 10}, 10000, false, "10 of 10 files are fragmented (100%), not above 100%: nothing is moved"},
           // Counts near the top of their range do not overflow the comparison.
           Case{{4000000000u, 4000000001u},
                9999,
                true,
                "4000000000 of 4000000001 files are fragmented (99.99%), above 99.99%: defragmenting"},
       }) {
    EXPECT_EQ(ShareAbove(c.share, c.limit), c.above) << c.text;
    EXPECT_EQ(ConditionText(c.share, c.limit), c.text);
  }
}

}  // namespace
}  // namespace vornel::common
