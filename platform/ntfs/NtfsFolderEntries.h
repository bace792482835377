// A folder's names as its $I30 index holds them, read from its MFT record and its index blocks
// rather than through the library's inodes: a volume of a million files has ten thousand folders,
// and opening each as an inode and reading its blocks one at a time was the largest part of a
// mount.
//
// The order is the one listings have always had, libntfs-3g's ntfs_readdir's: the entries of the
// index root, then those of every index block the index's bitmap marks in use, block after block
// in VCN order (not the names' collation order: a node's entries come before those of the blocks
// below it). An entry is listed as the folder-reading callback of NtfsTree listed it: DOS-only
// names (the 8.3 alias of a long name, a second key of the same file), the volume's metadata files
// (records below 16) and "." and ".." are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _ntfs_volume;

namespace vornel::ntfs {

struct FolderEntry {
  std::string name;  // UTF-8
  std::uint64_t mftRecord = 0;
  // As the entry itself says, before the file's record is read: an $I30 index and no reparse
  // point (the library types a reparse point's entry as a link, whatever it is).
  bool folder = false;
};

enum class EntriesRead {
  kListed,
  // Left to the library, nothing listed: a record this reader cannot read or that is not a plain
  // folder record (an attribute list may keep the index's pieces in other records), and an index
  // allocation or bitmap kept in ways it does not read (resident, compressed, sparse, a
  // non-resident bitmap, runs outside the volume). The library then reads the folder as it did,
  // and fails for it with its own reason where it cannot.
  kLeftToLibrary,
  // An entry or an index block is damaged: its bounds, its signature, its update sequence (a block
  // torn by an interrupted write), its VCN or its size. *error is EIO, as the library's.
  kDamaged,
};

// Reads folders one after the other, keeping its buffers from one to the next.
class FolderEntryReader {
 public:
  explicit FolderEntryReader(struct _ntfs_volume* volume) : volume_(volume) {}
  // Lists the folder whose base record is `mftRecord` into *entries (cleared first).
  EntriesRead Read(std::uint64_t mftRecord, std::vector<FolderEntry>* entries, int* error);
  // A list to read folders into one after the other, which keeps its capacity from one to the
  // next (its names are moved out in between).
  std::vector<FolderEntry>& Entries() { return entries_; }

 private:
  struct _ntfs_volume* volume_;
  std::vector<std::uint8_t> raw_, record_, blocks_;
  std::vector<FolderEntry> entries_;
};

}  // namespace vornel::ntfs
