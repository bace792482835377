// The engine's copy of a volume's allocation bitmap, and the first-fit searches for free runs.
//
// Cluster c is bit (c % 8) of byte c / 8, 1 = in use. The searches return exactly what a plain
// linear scan from cluster 0 returns (the lowest start s whose clusters s .. s+N-1 are free and
// s + N <= size - 1, so the last cluster never belongs to a found run), but answer from an index of
// free-run lengths that MarkUsed/MarkFree keep up to date. The reference scan stays available
// behind FreeRunSearch so tests and benchmarks can compare the two.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vornel {

enum class FreeRunSearch {
  Indexed,          // the engine's search: word scanning plus a summary tree
  LinearReference,  // the plain scan, for tests and benchmarks
};

class VolumeBitmap {
 public:
  VolumeBitmap();
  ~VolumeBitmap();
  VolumeBitmap(const VolumeBitmap&) = delete;
  VolumeBitmap& operator=(const VolumeBitmap&) = delete;

  // Copies clusterCount bits (ceil(clusterCount / 8) bytes) and rebuilds the index. Word-wise, so
  // volumes of 2^32 clusters and more load in one pass; 64-bit cluster numbers throughout.
  void Assign(const std::uint8_t* bits, std::uint64_t clusterCount);

  std::uint64_t Size() const { return size_; }
  bool IsUsed(std::uint64_t cluster) const;

  // Change the state of clusters [start, start + count); clusters past Size() are ignored.
  // Cost: count / 64 word writes plus the index update, O(count / 2048 + log Size()).
  void MarkUsed(std::uint64_t start, std::uint64_t count);
  void MarkFree(std::uint64_t start, std::uint64_t count);

  // Lowest free run of n clusters (n >= 1); false when none (also for n 0 and sizes 0 and 1).
  // Below: the run's start must be < limit; the run may reach past it. O(log Size()) plus one leaf scan.
  bool FindFreeRun(std::uint64_t n, std::uint64_t* start) const;
  bool FindFreeRunBelow(std::uint64_t n, std::uint64_t limit, std::uint64_t* start) const;

  void SetSearch(FreeRunSearch search) { search_ = search; }
  FreeRunSearch Search() const { return search_; }

  // The bits as 64-bit little-endian words (bits past Size() are 1).
  const std::vector<std::uint64_t>& Words() const { return words_; }

 private:
  class Index;
  void SetRange(std::uint64_t start, std::uint64_t count, bool used);
  std::uint64_t size_ = 0;
  std::vector<std::uint64_t> words_;
  std::unique_ptr<Index> index_;
  FreeRunSearch search_ = FreeRunSearch::Indexed;
};

// The plain first-fit scan: the reference the indexed search must agree with, result for result.
bool LinearFindFreeRun(const VolumeBitmap& bitmap, std::uint64_t n, std::uint64_t limit, std::uint64_t* start);

}  // namespace vornel
