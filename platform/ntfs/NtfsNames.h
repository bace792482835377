// NTFS names are UTF-16 (little-endian on disk); the engine's paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace vornel::ntfs {

// Converts `units` UTF-16 code units. An unpaired surrogate, which NTFS allows in names, becomes
// U+FFFD so that every name converts to valid UTF-8.
std::string Utf16LeToUtf8(const std::uint16_t* name, int units);

// True for the names Windows keeps for itself in a volume's root and never lets a program move.
bool IsWindowsSystemFileName(const std::string& rootName);

}  // namespace vornel::ntfs
