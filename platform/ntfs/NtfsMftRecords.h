// $MFT read front to back in large pieces into one reused buffer, and what the volume keeps of it
// instead of its bytes: a 64-bit digest of every record as the disk held it when last read or
// written. A record a move needs is read from the disk again and checked against its digest; a
// difference means another program changed it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _ntfs_volume;

namespace vornel::ntfs {

// Called with each record's number and its bytes as the disk holds them (update sequence in place).
using RecordVisitor = std::function<void(std::uint64_t record, const std::uint8_t* raw)>;

// Large enough that the reads cost what dd's do, small enough to stay a few megabytes whatever
// the volume's size.
inline constexpr std::uint64_t kMftPieceBytes = 4ull << 20;

// Reads every record of $MFT (as far as it is initialised) in order, `pieceBytes` at a time (whole
// records, one at least); false (and *why) when $MFT cannot be read.
bool ForEachMftRecord(struct _ntfs_volume* volume, const RecordVisitor& visit, std::string* why,
                      std::uint64_t pieceBytes = kMftPieceBytes);

// How many records $MFT holds as far as it is initialised; 0 when the volume has no $MFT open.
std::uint64_t MftRecordCount(const struct _ntfs_volume* volume);

// A record's bytes as one 64-bit number: any change of them changes it but with a chance of 2^-64.
std::uint64_t RecordDigest(const std::uint8_t* raw, std::uint32_t size);

class MftDigests {
 public:
  void Assign(std::uint64_t records) { digests_.assign(records, 0); }
  void Clear() { digests_.clear(); }
  std::uint64_t Count() const { return digests_.size(); }
  void Set(std::uint64_t record, const std::uint8_t* raw, std::uint32_t size) {
    digests_[record] = RecordDigest(raw, size);
  }
  bool Matches(std::uint64_t record, const std::uint8_t* raw, std::uint32_t size) const {
    return record < digests_.size() && digests_[record] == RecordDigest(raw, size);
  }
  bool operator==(const MftDigests& other) const { return digests_ == other.digests_; }

 private:
  std::vector<std::uint64_t> digests_;
};

}  // namespace vornel::ntfs
