// Parsing the 32-byte entries of one folder: long names, 8.3 names, attributes, first cluster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornel::fat {

struct DirectoryEntry {
  std::string name;       // the long name when there is a valid one, else the 8.3 name
  std::string shortName;  // the 8.3 name ("NAME.EXT"), which lookups match too
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint32_t firstCluster = 0;
  std::uint64_t entryIndex = 0;  // index of the 8.3 entry among the folder's 32-byte entries
  bool dotEntry = false;         // "." or ".."
  bool volumeLabel = false;      // the root's label entry (not listed)
  bool badName = false;          // the long name was not valid UTF-16: listed by its 8.3 name
};

// Parses a folder's entries until the end marker (first byte 0) or the end of the bytes.
// Deleted entries are skipped; a long name whose pieces or checksum do not fit its 8.3 entry is
// ignored, as other systems do, and the 8.3 name is used.
std::vector<DirectoryEntry> ParseDirectory(const std::uint8_t* bytes, std::size_t size, bool fat32);

// The checksum of an 8.3 name that its long-name entries carry.
std::uint8_t ShortNameChecksum(const std::uint8_t* raw11);

}  // namespace vornel::fat
