// Where a file's clusters lie, from the library's fragment texts ("100|108|300|304|": first
// cluster and the cluster past the end of every extent, in file order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornel::cli {

struct ClusterRun {
  int64_t start = 0;  // -1 for a run without clusters
  int64_t end = 0;    // the cluster just past the run
  bool HasClusters() const { return start >= 0; }
};

// Values in pairs; a text with an odd count or a value that is not a number gives nothing.
std::optional<std::vector<ClusterRun>> ParseFragmentText(const std::string& text);

struct ScannedFragments {
  std::vector<ClusterRun> runs;
  int64_t volumeClusters = 0;
};

// As the analysis recorded the file (before the pass); nothing when it was not analysed.
std::optional<ScannedFragments> FragmentsAtAnalysis(const std::string& path);
// As the file system holds the file now; nothing when it cannot be read.
std::optional<std::vector<ClusterRun>> FragmentsNow(const std::string& path);

}  // namespace vornel::cli
