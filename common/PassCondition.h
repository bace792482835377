// The condition a scheduled pass may carry (vornel's --if-fragmented-above): defragment only when
// the analysis found more than a given share of the targets' files fragmented, as Windows'
// defragmenter recommends a pass above 10%. Folders are not files here: their count says nothing
// of how much reading a fragmented volume slows down.
#pragma once

#include <cstdint>
#include <string>

namespace vornel::common {

struct FragmentedShare {
  std::uint32_t fragmented = 0;  // files the analysis found fragmented
  std::uint32_t files = 0;       // every file it analysed
};

// True when fragmented / files is strictly above limitHundredths (hundredths of a percent); never
// for a target without files.
bool ShareAbove(const FragmentedShare& share, std::uint32_t limitHundredths);

// The decision in words, for the report and the journal: "12 of 40 files are fragmented (30%),
// above 10%: defragmenting" or "... not above 50%: nothing is moved".
std::string ConditionText(const FragmentedShare& share, std::uint32_t limitHundredths);

}  // namespace vornel::common
