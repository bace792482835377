/*
 * Keeps the NTFS $Bitmap bytes in memory while a batch of cluster changes is made, saving each
 * touched page's original bytes the first time a change reaches it and logging every change with
 * its tag. From the saved pages and the change log it rebuilds, for each run of touched pages, the
 * bitmap as it was before, as it is now, or with only the changes a Made filter accepts. It then
 * either compares that image with the on-disk attribute or writes it there. Clear drops the saved
 * pages and the log but leaves bitmap_ as changed.
 */
#include "platform/ntfs/NtfsBatchBitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/ntfs/NtfsLibrary.h"

namespace vornel::ntfs {

namespace {
// Marks the clusters [lcn, lcn + count) that lie in `bytes` (the bitmap's bytes from cluster
// `base` on, `size` of them) used or free.
void MarkClusters(std::uint8_t* bytes, std::size_t size, std::int64_t base, std::int64_t lcn, std::int64_t count,
                  bool used) {
  // The loop touches only the part of the range inside the window. For example, base 32768 with
  // 4096 bytes covers clusters 32768 to 65535.
  const std::int64_t first = std::max(lcn, base);
  const std::int64_t end = std::min(lcn + count, base + static_cast<std::int64_t>(size) * 8);
  for (std::int64_t c = first; c < end; ++c) {
    const auto bit = static_cast<std::uint8_t>(1u << ((c - base) % 8));
    std::uint8_t& byte = bytes[(c - base) / 8];
    byte = used ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
  }
}
}  // namespace

void BatchBitmap::Set(std::int64_t lcn, std::int64_t count, bool used, std::size_t tag) {
  // The bytes of each page are saved only the first time any change reaches that page, so later
  // changes never overwrite the original. The last page is cut at the bitmap's end.
  const auto first = static_cast<std::uint64_t>(lcn) / 8;
  const auto last = static_cast<std::uint64_t>(lcn + count - 1) / 8;
  for (std::uint64_t page = first / kPageBytes; page <= last / kPageBytes; ++page) {
    if (pages_.count(page) != 0) continue;
    const std::uint64_t start = page * kPageBytes;
    const std::uint64_t end = std::min<std::uint64_t>(start + kPageBytes, bitmap_.size());
    pages_.emplace(page, std::vector<std::uint8_t>(bitmap_.begin() + static_cast<std::ptrdiff_t>(start),
                                                   bitmap_.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  for (std::int64_t c = lcn; c < lcn + count; ++c) {
    const auto bit = static_cast<std::uint8_t>(1u << (c % 8));
    std::uint8_t& byte = bitmap_[static_cast<std::size_t>(c / 8)];
    // The count is net: freeing a used cluster adds 1, marking a free one used takes 1 away, and
    // setting a bit to the value it already has changes nothing.
    if (((byte & bit) != 0) != used) freedClusters_ += used ? -1 : 1;
    byte = used ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
  }
  // Each call is logged even when no bit changed, so that replaying the log rebuilds the same
  // result.
  changes_.push_back({lcn, count, tag, used});
}

void BatchBitmap::Clear() {
  pages_.clear();
  changes_.clear();
  freedClusters_ = 0;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> BatchBitmap::PageRuns() const {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  for (const auto& entry : pages_) {
    // Each page number that follows the previous one extends the current run; for example, pages
    // 3, 4, 5 and 9 give runs (3,5) and (9,9).
    if (!runs.empty() && runs.back().second + 1 == entry.first)
      runs.back().second = entry.first;
    else
      runs.emplace_back(entry.first, entry.first);
  }
  return runs;
}

void BatchBitmap::PagesAs(Pages pages, const Made* made, std::uint64_t first, std::uint64_t last) {
  const std::uint64_t start = first * kPageBytes;
  const std::uint64_t end = std::min<std::uint64_t>((last + 1) * kPageBytes, bitmap_.size());
  scratch_.resize(end - start);
  // kMoved with no filter is just the current bitmap_.
  if (made == nullptr && pages == Pages::kMoved) {
    std::memcpy(scratch_.data(), bitmap_.data() + start, scratch_.size());
    return;
  }
  for (std::uint64_t page = first; page <= last; ++page) {
    const std::vector<std::uint8_t>& before = pages_.at(page);
    std::memcpy(scratch_.data() + (page - first) * kPageBytes, before.data(), before.size());
  }
  // Without a filter, kBefore is the saved pages as they are. Any other selection without a filter
  // replays only the changes that mark clusters used.
  if (made == nullptr && pages == Pages::kBefore) return;
  // base is the first cluster the rebuilt window covers.
  const auto base = static_cast<std::int64_t>(start * 8);
  for (const Change& change : changes_) {
    if (made != nullptr ? (*made)(change.tag, change.used) : change.used)
      MarkClusters(scratch_.data(), scratch_.size(), base, change.lcn, change.count, change.used);
  }
}

bool BatchBitmap::OnDiskIs(struct _ntfs_attr* attribute, Pages pages, std::string* what) {
  for (const auto& [first, last] : PageRuns()) {
    PagesAs(pages, nullptr, first, last);
    disk_.resize(scratch_.size());
    // Each run is read and compared byte for byte; the first short read or difference stops the
    // check and sets *what.
    if (ntfs_attr_pread(attribute, static_cast<s64>(first * kPageBytes), static_cast<s64>(disk_.size()),
                        disk_.data()) != static_cast<s64>(disk_.size())) {
      *what = "$Bitmap cannot be read";
      return false;
    }
    if (disk_ != scratch_) {
      *what = "$Bitmap changed";
      return false;
    }
  }
  return true;
}

bool BatchBitmap::Write(struct _ntfs_attr* attribute, Pages pages) { return WritePages(attribute, pages, nullptr); }

bool BatchBitmap::Write(struct _ntfs_attr* attribute, const Made& made) {
  return WritePages(attribute, Pages::kMoved, &made);
}

bool BatchBitmap::WritePages(struct _ntfs_attr* attribute, Pages pages, const Made* made) {
  for (const auto& [first, last] : PageRuns()) {
    PagesAs(pages, made, first, last);
    // A short write stops the loop at once, and the runs written before it stay written.
    if (ntfs_attr_pwrite(attribute, static_cast<s64>(first * kPageBytes), static_cast<s64>(scratch_.size()),
                         scratch_.data()) != static_cast<s64>(scratch_.size()))
      return false;
  }
  return true;
}

}  // namespace vornel::ntfs
