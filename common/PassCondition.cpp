#include "common/PassCondition.h"

#include "common/QuantityText.h"

namespace vornel::common {

bool ShareAbove(const FragmentedShare& share, std::uint32_t limitHundredths) {
  if (share.files == 0) return false;
  // Compared as whole numbers: fragmented / files > limit / 10000, without rounding either side.
  return std::uint64_t{share.fragmented} * 10000 > std::uint64_t{limitHundredths} * share.files;
}

std::string ConditionText(const FragmentedShare& share, std::uint32_t limitHundredths) {
  // The share shown is rounded down to a hundredth, so it never reads as above a limit it is not.
  const std::uint32_t shown =
      share.files == 0 ? 0 : static_cast<std::uint32_t>(std::uint64_t{share.fragmented} * 10000 / share.files);
  const bool above = ShareAbove(share, limitHundredths);
  return std::to_string(share.fragmented) + " of " + std::to_string(share.files) + " files are fragmented (" +
         PercentText(shown) + "), " + (above ? "above " : "not above ") + PercentText(limitHundredths) +
         (above ? ": defragmenting" : ": nothing is moved");
}

}  // namespace vornel::common
