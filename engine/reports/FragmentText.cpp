/*
 * Builds fragment texts from either extent records or raw bound pairs, both through one run
 * writer, and finds a scanned record by path with a linear search.
 */
#include "engine/reports/FragmentText.h"

#include <cstring>
#include <string_view>

namespace vornel {
namespace {

void AppendRun(std::string& text, std::uint64_t first, std::uint64_t pastLast) {
  if (first == kRunWithoutClusters) {
    text += "-1|-1|";
    return;
  }
  text += std::to_string(first);
  text += '|';
  text += std::to_string(pastLast);
  text += '|';
}

}  // namespace

std::string FragmentTextFromExtents(std::span<const Extent> extents) {
  std::string text;
  // Lcn + Length is the cluster past the run, so Lcn 100 with Length 8 gives "100|108|".
  for (const Extent& extent : extents) AppendRun(text, extent.Lcn, extent.Lcn + extent.Length);
  return text;
}

std::string FragmentTextFromBounds(const std::vector<std::uint64_t>& bounds) {
  std::string text;
  // An odd trailing bound has no partner and is skipped, so five bounds give two runs.
  for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) AppendRun(text, bounds[i], bounds[i + 1]);
  return text;
}

const FileRecord* FindScannedRecord(const std::vector<FileRecord>& scanned, const char* path) {
  const std::string_view wanted(path, std::strlen(path));
  for (const FileRecord& record : scanned)
    if (record.Path == wanted) return &record;
  return nullptr;
}

}  // namespace vornel
