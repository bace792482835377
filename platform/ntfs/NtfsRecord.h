// One file's MFT record, changed in memory: its unnamed $DATA attribute mapped to new clusters.
//
// A move rewrites the record from its bytes as the disk holds them (read once for the batch and
// checked against the digest the volume keeps, NtfsMftRecords.h) instead of going through the
// library's inodes, which would each read and cache the record with its attributes. The library
// still does the parts that are NTFS's own: the update sequence (fixups) and the mapping-pairs
// encoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ntfs/NtfsRangeRemap.h"
#include "platform/ntfs/NtfsTree.h"

struct _ntfs_volume;

namespace vornel::ntfs {

struct RecordEdit {
  std::uint32_t error = 0;  // a Windows error code; 0 when the changed record was written out
  std::string reason;
  std::vector<ClusterSpan> oldPieces;  // where the stored clusters of [vcn, vcn + count) lay, in VCN order
  std::int64_t clusters = 0;           // their count: the clusters taken from `lcn` on
  std::vector<Run> runs;               // the file's runs after the change
};

// A non-resident attribute's header up to its sizes (without the compressed size).
inline constexpr std::uint32_t kNonResidentHeaderBytes = 64;

// Copies a record as the disk holds it (`raw`, `size` bytes) to `out` with its update sequence
// removed; false unless it is an in-use file record of exactly `size` bytes.
bool FixedUpRecord(const std::uint8_t* raw, std::uint32_t size, std::uint8_t* out);

// Where a fixed-up record's attributes are, as offsets into it (0: absent).
struct RecordLayout {
  bool sound = false;  // every attribute lies within the bytes in use, up to the end marker
  bool attributeList = false;
  std::uint32_t standardInformation = 0;  // the first $STANDARD_INFORMATION
  std::uint32_t unnamedData = 0;          // the first unnamed $DATA
  bool severalUnnamedData = false;
  std::uint32_t fileName = 0;  // the first $FILE_NAME
  // A folder's $I30 index: the first attribute of each kind named so (NtfsFolderIndex.h).
  std::uint32_t indexRoot = 0;
  std::uint32_t indexAllocation = 0;
  std::uint32_t indexBitmap = 0;
};
RecordLayout ScanRecord(const std::uint8_t* record, std::uint32_t size);

// Whether the attribute record at `attribute` (`length` bytes, within the record) is named "$I30",
// as a folder's index is.
bool NamedI30(const std::uint8_t* attribute, std::uint32_t length);

// The record a move changes when the file's unnamed $DATA is spread over several records: `record`
// holds the piece from `lowestVcn` to `highestVcn` of the file whose base record is `baseRecord`.
struct PieceRecord {
  std::uint64_t record = 0;
  std::uint64_t baseRecord = 0;
  std::int64_t lowestVcn = 0;
  std::int64_t highestVcn = 0;
};

// Maps [vcn, vcn + count) of the file whose record is `raw` (as the disk holds it) to `lcn` on, as
// RemapRange does: its stored clusters one after the other, what has none kept without. The file's
// clusters are its unnamed $DATA's, a folder's those of its index allocation (NtfsFolderIndex.h).
// Refused, with the reason, when the record is damaged, has an attribute list and no `piece` is
// named (a folder: does not hold its whole index allocation), or its $DATA is resident; when the
// range is not wholly within the file, has no stored clusters or parts a compression unit's
// (NtfsRangeRemap.h); when the record's runs are not `expected` (the file changed since it was
// read); and when the new mapping pairs would not fit the record. With `piece`, `raw` is the
// record holding that piece of the file's $DATA (its base record or an extension record) and only
// the piece is changed: the range must lie within it, and its runs must be `expected`'s over the
// piece's VCNs; the piece's highest VCN, the file's sizes and its attribute list stay as they are.
// `out` (`size` bytes) receives the new record as it is to be written (update sequence applied);
// its bytes mean nothing after a refusal.
RecordEdit RemapData(const struct _ntfs_volume* volume, const std::uint8_t* raw, std::uint32_t size,
                     const std::string& name, std::span<const Run> expected, std::int64_t vcn, std::int64_t lcn,
                     std::int64_t count, std::uint8_t* out, const PieceRecord* piece = nullptr);

}  // namespace vornel::ntfs
