// NTFS names are UTF-16 (little-endian on disk); the engine's paths are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/CaseTable.h"

struct _ntfs_volume;

namespace vornel::ntfs {

// Converts `units` UTF-16 code units. An unpaired surrogate, which NTFS allows in names, becomes
// U+FFFD so that every name converts to valid UTF-8.
std::string Utf16LeToUtf8(const std::uint16_t* name, int units);

// The volume's own upper-case table, $UpCase as the library read it at mount: Windows compares
// the volume's names with it, whatever table this system or another volume has.
std::shared_ptr<const CaseTable> VolumeCaseTable(const struct _ntfs_volume* volume);

// True for the names Windows keeps for itself in a volume's root and never lets a program move.
bool IsWindowsSystemFileName(const std::string& rootName, const CaseTable& table);

}  // namespace vornel::ntfs
