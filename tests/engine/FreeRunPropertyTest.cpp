// The indexed free-run search against the plain reference scan on thousands of random bitmaps, with
// random queries interleaved with random MarkUsed/MarkFree calls. A plain vector of flags checks that
// the marks themselves land where they should (the reference reads the same words as the index).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/volume/VolumeBitmap.h"

namespace vornel {
namespace {

constexpr std::uint64_t kSeed = 0x5EED0F2EE5ull;
constexpr int kCases = 3000;
constexpr int kOperationsPerCase = 12;
constexpr std::uint64_t kMaxSizeBits = 20;
constexpr std::uint64_t kUntouched = 0xFEEDull;

class RandomBitmapCase {
 public:
  explicit RandomBitmapCase(std::mt19937_64& rng) : rng_(rng) {
    const std::uint64_t bits = Uniform(0, kMaxSizeBits);
    size_ = bits == 0 ? Uniform(0, 1) : Uniform((1ull << (bits - 1)) + 1, 1ull << bits);
    used_.assign(static_cast<std::size_t>(size_), 0);
    // Runs of used and free clusters, with a per-case scale so both tiny and long runs occur.
    const std::uint64_t usedScale = 1ull << Uniform(0, 12);
    const std::uint64_t freeScale = 1ull << Uniform(0, 14);
    bool used = Uniform(0, 1) == 1;
    for (std::uint64_t c = 0; c < size_;) {
      const std::uint64_t run = Uniform(1, used ? usedScale : freeScale);
      for (std::uint64_t i = c; i < c + run && i < size_; ++i) used_[i] = used ? 1 : 0;
      c += run;
      used = !used;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_ / 8 + 1), 0);
    for (std::uint64_t c = 0; c < bytes.size() * 8; ++c) {
      const bool bit = c < size_ ? used_[c] != 0 : Uniform(0, 1) == 1;  // past the end: whatever came
      if (bit) bytes[c / 8] = static_cast<std::uint8_t>(bytes[c / 8] | (1u << (c % 8)));
    }
    bitmap_.Assign(bytes.data(), size_);
  }

  std::uint64_t Uniform(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(rng_);
  }

  // A length spread over all magnitudes, from 1 to about twice the volume.
  std::uint64_t AnyLength() { return Uniform(1, 1ull << Uniform(0, kMaxSizeBits + 1)); }

  // The length of the free run at a random cluster, give or take one: the lengths where answers flip.
  std::uint64_t LengthNearARun() {
    if (size_ == 0) return 1;
    std::uint64_t c = Uniform(0, size_ - 1);
    while (c < size_ && used_[c]) ++c;
    std::uint64_t end = c;
    while (end < size_ && !used_[end]) ++end;
    const std::uint64_t length = end - c;
    return std::max<std::uint64_t>(1, length + Uniform(0, 2) - 1);
  }

  void Mark() {
    const std::uint64_t start = Uniform(0, size_ + 8);
    const std::uint64_t count = Uniform(0, 3) == 0 ? ~0ull - Uniform(0, 3) : AnyLength();
    const bool used = Uniform(0, 1) == 1;
    if (used)
      bitmap_.MarkUsed(start, count);
    else
      bitmap_.MarkFree(start, count);
    for (std::uint64_t c = start; c < size_ && c - start < count; ++c) used_[c] = used ? 1 : 0;
    CheckState(start, count);
  }

  void Query() {
    const std::uint64_t n = Uniform(0, 2) == 0 ? LengthNearARun() : AnyLength();
    const bool below = Uniform(0, 1) == 1;
    const std::uint64_t limit = below ? Uniform(0, size_ + 1) : ~0ull;
    bitmap_.SetSearch(FreeRunSearch::Indexed);
    std::uint64_t indexed = kUntouched;
    const bool indexedFound = below ? bitmap_.FindFreeRunBelow(n, limit, &indexed) : bitmap_.FindFreeRun(n, &indexed);
    bitmap_.SetSearch(FreeRunSearch::LinearReference);
    std::uint64_t reference = kUntouched;
    const bool referenceFound =
        below ? bitmap_.FindFreeRunBelow(n, limit, &reference) : bitmap_.FindFreeRun(n, &reference);
    ASSERT_EQ(indexedFound, referenceFound) << "size " << size_ << " n " << n << " limit " << limit;
    ASSERT_EQ(indexed, reference) << "size " << size_ << " n " << n << " limit " << limit;
  }

 private:
  // Every cluster of a small bitmap, or the edges of the last mark and a sample of a large one.
  void CheckState(std::uint64_t start, std::uint64_t count) {
    auto check = [&](std::uint64_t c) {
      if (c < size_) {
        ASSERT_EQ(bitmap_.IsUsed(c), used_[c] != 0) << "cluster " << c << " of " << size_;
      }
    };
    if (size_ <= 4096) {
      for (std::uint64_t c = 0; c < size_; ++c) check(c);
      return;
    }
    const std::uint64_t end = count > size_ ? size_ : start + count;
    for (std::uint64_t d = 0; d < 3; ++d) {
      check(start + d);
      check(start - d);
      check(end + d);
      check(end - d);
    }
    for (int i = 0; i < 64; ++i) check(Uniform(0, size_ - 1));
  }

  std::mt19937_64& rng_;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> used_;
  VolumeBitmap bitmap_;
};

TEST(FreeRunProperty, IndexedSearchMatchesReferenceScan) {
  std::mt19937_64 rng(kSeed);
  for (int i = 0; i < kCases; ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    RandomBitmapCase c(rng);
    for (int op = 0; op < kOperationsPerCase; ++op) {
      if (c.Uniform(0, 4) < 3)
        ASSERT_NO_FATAL_FAILURE(c.Query());
      else
        ASSERT_NO_FATAL_FAILURE(c.Mark());
    }
  }
}

}  // namespace
}  // namespace vornel
