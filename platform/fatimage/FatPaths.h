// The paths a FAT volume is asked about: "\\.\X:" for the volume itself, "X:\dir\name" for its
// entries. The letter is the drive table's concern; here only the shape of the path matters.
#pragma once

#include <string>
#include <vector>

namespace vornel::fat {

// "\\.\X:" exactly (any letter).
bool IsDevicePath(const std::string& path);

// Splits "X:\a\b" (or "X:", "X:\", "X:\a\b\") into {"a", "b"}. False for anything that does not
// begin with a letter and a colon followed by nothing or a separator, or that names "." or "..":
// every path is absolute on its volume, and nothing climbs out of it.
bool SplitVolumePath(const std::string& path, std::vector<std::string>* components);

}  // namespace vornel::fat
