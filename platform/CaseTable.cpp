/*
 * Builds and answers the 65536-entry upper-case table. The constructor copies each code unit's
 * mapping from the given array, leaves units past `count` mapped to themselves, and drops any
 * mapping into or out of the surrogate range. DefaultCaseTable expands DefaultCaseRuns into a full
 * array once, builds the table from it and hands the same shared instance to every caller.
 * Mappings counts the entries that differ from their own unit.
 */
#include "platform/CaseTable.h"

namespace vornel {

namespace {

constexpr std::size_t kUnits = 0x10000;

bool IsSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

CaseTable::CaseTable(const std::uint16_t* upper, std::size_t count) : upper_(kUnits) {
  for (std::size_t c = 0; c < kUnits; ++c) {
    const std::uint16_t mapped = c < count ? upper[c] : static_cast<std::uint16_t>(c);
    // Both sides are tested, so a surrogate never changes and nothing outside the range is mapped
    // into it.
    upper_[c] =
        IsSurrogate(static_cast<std::uint32_t>(c)) || IsSurrogate(mapped) ? static_cast<std::uint16_t>(c) : mapped;
  }
}

std::size_t CaseTable::Mappings() const {
  std::size_t changed = 0;
  for (std::size_t c = 0; c < upper_.size(); ++c) changed += upper_[c] != c ? 1 : 0;
  return changed;
}

std::shared_ptr<const CaseTable> DefaultCaseTable() {
  // Built on first use (thread-safe as a function's static) and never changed.
  static const std::shared_ptr<const CaseTable> table = [] {
    std::vector<std::uint16_t> upper(kUnits);
    for (std::size_t c = 0; c < kUnits; ++c) upper[c] = static_cast<std::uint16_t>(c);
    for (const CaseRun& run : DefaultCaseRuns()) {
      // The unit advances by `step` and the loop stops at 65536. The cast wraps c + delta modulo
      // 65536: a run {first 0x61, count 3, delta 0xFFE0, step 2} sets 0x61, 0x63 and 0x65 to 0x41,
      // 0x43 and 0x45.
      for (std::size_t i = 0, c = run.first; i < run.count && c < kUnits; ++i, c += run.step)
        upper[c] = static_cast<std::uint16_t>(c + run.delta);
    }
    return std::make_shared<const CaseTable>(upper.data(), upper.size());
  }();
  return table;
}

}  // namespace vornel
