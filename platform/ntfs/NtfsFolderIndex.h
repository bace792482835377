// A folder's clusters: its index allocation ($INDEX_ALLOCATION named $I30), the index blocks
// below its index root. They are what Windows answers for a folder's handle (retrieval pointers,
// moves), and they move like a file's data: each index block carries its own update sequence and
// its own VCN, never its cluster, so a copy of its bytes is valid wherever it lands.
//
// The folder's $BITMAP (which index blocks are in use) is not moved: a folder's handle addresses
// its index allocation's VCNs only, so there is no request that names the bitmap's clusters; it
// stays where it is (nearly always resident in the record, and one cluster covers 32,768 blocks).
//
// A folder is moved when its base record holds the whole index allocation: the switch is then
// that one record's write, as for a file. An attribute list beside it (libntfs-3g gives growing
// folders one, moving the index root to an extension record) names the attribute by its type,
// name, first VCN, record and instance, none of which a move changes, so it stays valid.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ntfs/NtfsTree.h"

struct _ntfs_volume;

namespace vornel::ntfs {

struct RecordLayout;

// Where a fixed-up MFT record (`size` bytes) holds its $I30 index allocation.
struct FolderIndexPlace {
  std::uint32_t offset = 0;  // of the attribute holding all of it; 0 when no attribute does
  bool present = false;      // the record holds an $I30 index allocation, whole or in part
};
FolderIndexPlace FindFolderIndex(const struct _ntfs_volume* volume, const std::uint8_t* record, std::uint32_t size);
// The same from the record's scan (ScanRecord), which already found the attribute.
FolderIndexPlace FolderIndexAt(const struct _ntfs_volume* volume, const std::uint8_t* record,
                               const RecordLayout& layout);

// The runs (coalesced) of the index allocation a fixed-up record (scanned as `layout`) holds whole;
// none when it holds none (a small folder's index lies all in its root). False when the record
// holds only part of it or its mapping pairs cannot be read.
bool FolderIndexRuns(const struct _ntfs_volume* volume, const std::uint8_t* record, const RecordLayout& layout,
                     std::vector<Run>* runs);

}  // namespace vornel::ntfs
