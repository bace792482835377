// Whether a volume's own records agree on who owns its clusters, before anything is written.
//
// A move trusts two things: that a cluster free in $Bitmap belongs to no file (it may become a
// target), and that the clusters a file's record names are that file's alone (they are freed
// when it leaves them). A bitmap that marks a file's cluster free, or a record naming another
// file's clusters, turns either into a lost file; chkdsk repairs both without loss. So every
// record in use is read from $MFT's bytes: every non-resident attribute of every record (data,
// folder indexes and their bitmaps, attribute lists and their extension records, $MFT and the
// other metadata files) must lie inside the volume, no cluster may be owned twice, and every
// owned cluster must be marked used. Clusters marked used that nobody owns are what an
// interrupted move leaves behind and stay allowed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _ntfs_volume;

namespace vornel::ntfs {

// The name a report gives the file whose base record is `mftRecord` ("\\docs\\a.bin"); empty
// when it has none.
using RecordName = std::function<std::string(std::uint64_t mftRecord)>;

// Clusters one attribute record of one MFT record names.
struct OwnedRun {
  std::int64_t lcn = 0;
  std::int64_t length = 0;
  std::uint64_t owner = 0;  // the base record
  std::uint32_t type = 0;   // the attribute's
};

// Fed every record of $MFT in turn (as the disk holds it), then asked for the first disagreement
// among them and $Bitmap: what it keeps is the runs, not the records.
class RecordsCheck {
 public:
  explicit RecordsCheck(const struct _ntfs_volume* volume);
  void Add(std::uint64_t record, const std::uint8_t* raw);
  // The first disagreement, naming the file or files involved; empty when they agree.
  std::string Finish(const std::vector<std::uint8_t>& bitmap, const RecordName& nameOf);

 private:
  const struct _ntfs_volume* volume_;
  std::vector<OwnedRun> runs_;
  // The first record that cannot be read, with its fault (named at Finish, when names are known).
  std::uint64_t faultRecord_ = 0;
  int fault_ = 0;
  std::uint64_t faultOwner_ = 0;
  std::uint32_t faultType_ = 0;
};

}  // namespace vornel::ntfs
