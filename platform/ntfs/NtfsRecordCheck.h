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

// The first disagreement among the records of `mft` ($MFT's bytes as the disk holds them) and
// `bitmap` ($Bitmap's, one bit a cluster), naming the file or files involved; empty when they
// agree.
std::string RecordsDisagreement(const struct _ntfs_volume* volume, const std::vector<std::uint8_t>& mft,
                                const std::vector<std::uint8_t>& bitmap, const RecordName& nameOf);

}  // namespace vornel::ntfs
