#include "engine/volume/VolumeBitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vornel {
namespace {

constexpr std::uint64_t kAllUsed = ~0ull;
constexpr std::uint64_t kBitsPerWord = 64;
// A leaf of the summary tree covers this many words. Larger leaves keep the tree small on huge
// volumes (about a fifth of the bitmap's own memory at 32 words); smaller ones shorten the final scan.
constexpr std::uint64_t kWordsPerLeaf = 32;
constexpr std::uint64_t kClustersPerLeaf = kWordsPerLeaf * kBitsPerWord;

std::uint64_t WordCount(std::uint64_t clusters) { return (clusters + kBitsPerWord - 1) / kBitsPerWord; }

// Bits [from, 64) of a word set; from < 64.
std::uint64_t MaskFrom(std::uint64_t from) { return kAllUsed << from; }
// Bits [0, to) of a word set; to <= 64.
std::uint64_t MaskBelow(std::uint64_t to) { return to >= kBitsPerWord ? kAllUsed : ~(kAllUsed << to); }

}  // namespace

// Summary tree over the bitmap: level 0 holds one summary per leaf of kWordsPerLeaf words, each level
// above halves the count, the top level is one node. A node's summary is its free prefix, free suffix
// and longest free run, so the lowest run of N clusters is found by descending from the top:
// into the left child when it holds such a run, across the middle when the left suffix and the right
// prefix together do, else into the right child. Only leaves are scanned word by word.
//
// The searches never hand out the volume's last cluster, so the index treats cluster Size() - 1
// (and everything past it) as used; the words themselves keep the true state.
class VolumeBitmap::Index {
 public:
  struct Summary {
    std::uint64_t prefix = 0;   // free clusters from the node's first cluster on
    std::uint64_t suffix = 0;   // free clusters ending at the node's last cluster
    std::uint64_t longest = 0;  // longest free run inside the node
  };

  void Build(const std::vector<std::uint64_t>& words, std::uint64_t size) {
    searchable_ = size == 0 ? 0 : size - 1;
    levels_.clear();
    if (size == 0) return;
    std::uint64_t count = (words.size() + kWordsPerLeaf - 1) / kWordsPerLeaf;
    levels_.emplace_back(static_cast<std::size_t>(count));
    for (std::uint64_t leaf = 0; leaf < count; ++leaf) levels_[0][leaf] = SummariseLeaf(words, leaf);
    while (count > 1) {
      count = (count + 1) / 2;
      levels_.emplace_back(static_cast<std::size_t>(count));
      const std::size_t level = levels_.size() - 1;
      for (std::uint64_t node = 0; node < count; ++node) levels_[level][node] = Combine(level, node);
    }
  }

  // Brings the summaries of every leaf overlapping clusters [first, last] and their ancestors up to date.
  void Refresh(const std::vector<std::uint64_t>& words, std::uint64_t first, std::uint64_t last) {
    if (levels_.empty()) return;
    std::uint64_t low = first / kClustersPerLeaf;
    std::uint64_t high = last / kClustersPerLeaf;
    for (std::uint64_t leaf = low; leaf <= high; ++leaf) levels_[0][leaf] = SummariseLeaf(words, leaf);
    for (std::size_t level = 1; level < levels_.size(); ++level) {
      low /= 2;
      high /= 2;
      for (std::uint64_t node = low; node <= high; ++node) levels_[level][node] = Combine(level, node);
    }
  }

  // Lowest start of n free clusters (n >= 1), or false.
  bool Find(const std::vector<std::uint64_t>& words, std::uint64_t n, std::uint64_t* start) const {
    if (levels_.empty() || levels_.back()[0].longest < n) return false;
    std::size_t level = levels_.size() - 1;
    std::uint64_t node = 0;
    while (level > 0) {
      const std::uint64_t left = node * 2;
      const Summary& l = levels_[level - 1][left];
      const Summary r = Child(level - 1, left + 1);
      --level;
      if (l.longest >= n) {
        node = left;
      } else if (l.suffix + r.prefix >= n) {
        *start = (left + 1) * (kClustersPerLeaf << level) - l.suffix;
        return true;
      } else {
        node = left + 1;
      }
    }
    return ScanLeaf(words, node, n, start);
  }

 private:
  // Word i as the index sees it: clusters at or past the last one count as used.
  std::uint64_t SearchWord(const std::vector<std::uint64_t>& words, std::uint64_t i) const {
    if (i >= words.size()) return kAllUsed;
    const std::uint64_t base = i * kBitsPerWord;
    if (base + kBitsPerWord <= searchable_) return words[i];
    if (base >= searchable_) return kAllUsed;
    return words[i] | MaskFrom(searchable_ - base);
  }

  // Calls visit(start, length) for every maximal free run inside the leaf, lowest first, until it
  // returns true; returns whether it did.
  template <class Visit>
  bool VisitFreeRuns(const std::vector<std::uint64_t>& words, std::uint64_t leaf, Visit&& visit) const {
    std::uint64_t runStart = 0;
    std::uint64_t runLength = 0;
    const std::uint64_t firstWord = leaf * kWordsPerLeaf;
    for (std::uint64_t i = firstWord; i < firstWord + kWordsPerLeaf; ++i) {
      const std::uint64_t word = SearchWord(words, i);
      const std::uint64_t base = i * kBitsPerWord;
      if (word == 0) {  // all free: the run goes on
        if (runLength == 0) runStart = base;
        runLength += kBitsPerWord;
        continue;
      }
      std::uint64_t free = ~word;
      std::uint64_t done = 0;  // bits below this are handled
      while (free != 0) {
        const std::uint64_t at = static_cast<std::uint64_t>(std::countr_zero(free));
        if (at != done && runLength != 0) {  // a used cluster ends the open run
          if (visit(runStart, runLength)) return true;
          runLength = 0;
        }
        if (runLength == 0) runStart = base + at;
        const std::uint64_t length = static_cast<std::uint64_t>(std::countr_one(free >> at));
        runLength += length;
        done = at + length;
        if (done >= kBitsPerWord) break;
        free &= MaskFrom(done);
      }
      if (done < kBitsPerWord && runLength != 0) {
        if (visit(runStart, runLength)) return true;
        runLength = 0;
      }
    }
    return runLength != 0 && visit(runStart, runLength);
  }

  // Word by word: a free word extends the open run; any other word ends it with its low free
  // bits, may hold a longer run between its used bits, and opens a new run with its high free
  // bits. This runs every time a cluster changes state, so it avoids walking run by run.
  Summary SummariseLeaf(const std::vector<std::uint64_t>& words, std::uint64_t leaf) const {
    Summary summary;
    std::uint64_t run = 0;  // free clusters ending at the current position
    bool prefixDone = false;
    const std::uint64_t firstWord = leaf * kWordsPerLeaf;
    for (std::uint64_t i = firstWord; i < firstWord + kWordsPerLeaf; ++i) {
      const std::uint64_t word = SearchWord(words, i);
      if (word == 0) {
        run += kBitsPerWord;
        continue;
      }
      const auto low = static_cast<std::uint64_t>(std::countr_zero(word));
      const auto high = static_cast<std::uint64_t>(std::countl_zero(word));
      run += low;
      if (!prefixDone) {
        summary.prefix = run;
        prefixDone = true;
      }
      summary.longest = std::max(summary.longest, run);
      // The free bits between the lowest and the highest used bit can only hold a longer run
      // when that span is long enough. Each round of `free &= free >> 1` shortens every run by
      // one, so the rounds until nothing is left are the longest run's length.
      if (kBitsPerWord - low - high > summary.longest + 2) {
        std::uint64_t free = ~word & MaskFrom(low) & MaskBelow(kBitsPerWord - high);
        std::uint64_t longest = 0;
        for (; free != 0; ++longest) free &= free >> 1;
        summary.longest = std::max(summary.longest, longest);
      }
      run = high;
    }
    if (!prefixDone) summary.prefix = run;
    summary.suffix = run;
    summary.longest = std::max(summary.longest, run);
    return summary;
  }

  bool ScanLeaf(const std::vector<std::uint64_t>& words, std::uint64_t leaf, std::uint64_t n,
                std::uint64_t* start) const {
    return VisitFreeRuns(words, leaf, [&](std::uint64_t runStart, std::uint64_t length) {
      if (length < n) return false;
      *start = runStart;
      return true;
    });
  }

  // A child past the end of its level stands for clusters past the volume: all used.
  Summary Child(std::size_t level, std::uint64_t node) const {
    return node < levels_[level].size() ? levels_[level][node] : Summary{};
  }

  Summary Combine(std::size_t level, std::uint64_t node) const {
    const std::uint64_t childLength = kClustersPerLeaf << (level - 1);
    const Summary l = Child(level - 1, node * 2);
    const Summary r = Child(level - 1, node * 2 + 1);
    Summary s;
    s.prefix = l.prefix == childLength ? childLength + r.prefix : l.prefix;
    s.suffix = r.suffix == childLength ? childLength + l.suffix : r.suffix;
    s.longest = std::max({l.longest, r.longest, l.suffix + r.prefix});
    return s;
  }

  std::uint64_t searchable_ = 0;  // clusters [0, searchable_) may belong to a found run
  std::vector<std::vector<Summary>> levels_;
};

VolumeBitmap::VolumeBitmap() : index_(std::make_unique<Index>()) {}
VolumeBitmap::~VolumeBitmap() = default;

void VolumeBitmap::Assign(const std::uint8_t* bits, std::uint64_t clusterCount) {
  size_ = clusterCount;
  const std::uint64_t wordCount = WordCount(clusterCount);
  const std::uint64_t byteCount = (clusterCount + 7) / 8;
  words_.assign(static_cast<std::size_t>(wordCount), 0);
  if constexpr (std::endian::native == std::endian::little) {
    // An empty bitmap has no words: memcpy must not see their null pointer.
    if (byteCount > 0) std::memcpy(words_.data(), bits, static_cast<std::size_t>(byteCount));
  } else {
    for (std::uint64_t b = 0; b < byteCount; ++b) words_[b / 8] |= static_cast<std::uint64_t>(bits[b]) << (8 * (b % 8));
  }
  // Bits past the last cluster (whatever the file system delivered) read as used.
  if (clusterCount % kBitsPerWord != 0) words_.back() |= MaskFrom(clusterCount % kBitsPerWord);
  index_->Build(words_, size_);
}

bool VolumeBitmap::IsUsed(std::uint64_t cluster) const {
  if (cluster >= size_) return true;
  return (words_[cluster / kBitsPerWord] >> (cluster % kBitsPerWord)) & 1u;
}

void VolumeBitmap::SetRange(std::uint64_t start, std::uint64_t count, bool used) {
  if (start >= size_ || count == 0) return;
  const std::uint64_t end = count > size_ - start ? size_ : start + count;  // exclusive
  const std::uint64_t firstWord = start / kBitsPerWord;
  const std::uint64_t lastWord = (end - 1) / kBitsPerWord;
  for (std::uint64_t i = firstWord; i <= lastWord; ++i) {
    std::uint64_t mask = kAllUsed;
    if (i == firstWord) mask &= MaskFrom(start % kBitsPerWord);
    if (i == lastWord) mask &= MaskBelow(end - lastWord * kBitsPerWord);
    if (used)
      words_[i] |= mask;
    else
      words_[i] &= ~mask;
  }
  index_->Refresh(words_, start, end - 1);
}

void VolumeBitmap::MarkUsed(std::uint64_t start, std::uint64_t count) { SetRange(start, count, true); }

void VolumeBitmap::MarkFree(std::uint64_t start, std::uint64_t count) { SetRange(start, count, false); }

bool VolumeBitmap::FindFreeRun(std::uint64_t n, std::uint64_t* start) const {
  return FindFreeRunBelow(n, kAllUsed, start);
}

bool VolumeBitmap::FindFreeRunBelow(std::uint64_t n, std::uint64_t limit, std::uint64_t* start) const {
  if (search_ == FreeRunSearch::LinearReference) return LinearFindFreeRun(*this, n, limit, start);
  if (n == 0 || limit == 0) return false;
  std::uint64_t found = 0;
  // The lowest run overall decides: when it starts at or past the limit, no run starts below it.
  if (!index_->Find(words_, n, &found) || found >= limit) return false;
  *start = found;
  return true;
}

bool LinearFindFreeRun(const VolumeBitmap& bitmap, std::uint64_t n, std::uint64_t limit, std::uint64_t* start) {
  if (bitmap.Size() == 0 || n == 0) return false;
  const std::uint64_t last = bitmap.Size() - 1;
  if (last < n || last == 0) return false;
  std::uint64_t s = 0;
  while (s < last && s < limit) {
    if (bitmap.IsUsed(s)) {
      ++s;
      continue;
    }
    if (s + n > last) return false;
    if (bitmap.IsUsed(s + n - 1)) {
      s += n;
      continue;
    }
    std::uint64_t p = s + 1;
    while (p + 1 < s + n && !bitmap.IsUsed(p)) ++p;
    if (p + 1 < s + n) {
      s = p + 1;
      continue;
    }
    *start = s;
    return true;
  }
  return false;
}

}  // namespace vornel
