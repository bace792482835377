// How a volume upper-cases names before comparing them, as Windows does: every UTF-16 code unit
// has one upper-case unit in a table of 65536. An NTFS volume carries its own table ($UpCase,
// written when it was formatted); FAT volumes and the memory volume use the one Windows itself
// uses, which is also the one mkntfs writes (DefaultCaseTable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vornel {

class CaseTable {
 public:
  // From `count` upper-case units in host order, entry c for code unit c; units past `count` stay
  // as they are (NTFS allows a shorter $UpCase). An entry that maps into or out of the surrogate
  // range is left out: a name's surrogate pairs are one code point here, and the range 0xDC80..
  // stands for the bytes of invalid UTF-8, which no table may make equal to a real character.
  CaseTable(const std::uint16_t* upper, std::size_t count);

  char32_t Upper(char32_t c) const { return c < upper_.size() ? upper_[c] : c; }
  // How many units the table changes (973 in Windows' own).
  std::size_t Mappings() const;

 private:
  std::vector<std::uint16_t> upper_;
};

// A stretch of the table, as the source tree keeps Windows' own table: `count` code units from
// `first`, every `step`-th, each upper-cased by adding `delta` modulo 65536.
struct CaseRun {
  std::uint16_t first;
  std::uint16_t count;
  std::uint16_t delta;
  std::uint8_t step;
};

// Windows' default table in runs (platform/DefaultCaseRuns.cpp, generated with libntfs-3g by
// scripts/case-table/GenerateDefaultCaseRuns.cpp).
std::span<const CaseRun> DefaultCaseRuns();

// The table built from those runs, made once and shared by every volume that uses it.
std::shared_ptr<const CaseTable> DefaultCaseTable();

}  // namespace vornel
