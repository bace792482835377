// $Bitmap as a pending batch of moves changes it. The volume's copy of $Bitmap changes at once
// (the engine sees every move done); the pages the batch touches are kept as they were before it,
// with the batch's changes in the order they were made, each tagged with the record state that
// makes it, so that the pages can be written in any state the disk passes through while the batch
// is made: the changes of the record states already written, replayed in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct _ntfs_attr;

namespace vornel::ntfs {

class BatchBitmap {
 public:
  enum class Pages {
    kBefore,  // as before the batch
    kBoth,    // every cluster the batch takes marked used too: whatever records map, it is used
    kMoved,   // as the batch leaves them
  };
  // Whether the change tagged so, marking clusters `used` or free, is to be made on the disk.
  using Made = std::function<bool(std::size_t tag, bool used)>;

  // `bitmap` is $Bitmap's bytes as the volume keeps them; it must outlive this.
  explicit BatchBitmap(std::vector<std::uint8_t>& bitmap) : bitmap_(bitmap) {}

  // Marks clusters used or free in the volume's copy, as a change tagged `tag`.
  void Set(std::int64_t lcn, std::int64_t count, bool used, std::size_t tag);
  // How many clusters the batch frees, less those it takes.
  std::int64_t FreedClusters() const { return freedClusters_; }
  void Clear();

  // Whether the disk's $Bitmap (`attribute`) holds the pending pages as `pages`; else *what says why.
  bool OnDiskIs(struct _ntfs_attr* attribute, Pages pages, std::string* what);
  // Writes the pending pages, whole pages at a time: as `pages`, or with the changes `made` selects.
  bool Write(struct _ntfs_attr* attribute, Pages pages);
  bool Write(struct _ntfs_attr* attribute, const Made& made);

 private:
  static constexpr std::uint64_t kPageBytes = 4096;

  struct Change {
    std::int64_t lcn, count;
    std::size_t tag;
    bool used;
  };

  // The pages [first, last] into scratch_: as `pages`, or with the changes `made` selects when given.
  void PagesAs(Pages pages, const Made* made, std::uint64_t first, std::uint64_t last);
  bool WritePages(struct _ntfs_attr* attribute, Pages pages, const Made* made);
  // Runs of consecutive pending pages, as [first, last].
  std::vector<std::pair<std::uint64_t, std::uint64_t>> PageRuns() const;

  std::vector<std::uint8_t>& bitmap_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> pages_;  // page -> its bytes before the batch
  std::vector<Change> changes_;                               // in the order they were made
  std::int64_t freedClusters_ = 0;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> disk_;
};

}  // namespace vornel::ntfs
