// Names on a FAT volume: long names (UTF-16 on disk, UTF-8 here), 8.3 short names (the OEM code
// page 437 on disk). How names compare is platform/VolumeNames.h, shared by every backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornel::fat {

// UTF-16 units to UTF-8; nothing when a surrogate is unpaired (such a name cannot be written as
// UTF-8 and so cannot be named in a path).
std::optional<std::string> Utf16ToUtf8(const std::vector<std::uint16_t>& units);

// The 11 bytes of an 8.3 entry as the name Windows shows ("README.TXT", or "readme.txt" when the
// entry's case flags ask for lower case). The first byte 0x05 stands for 0xE5.
std::string ShortNameToUtf8(const std::uint8_t* raw11, std::uint8_t caseFlags);

// A name that can stand in a path: not empty, not "." or "..", no separators or control bytes.
bool IsUsableName(std::string_view name);

}  // namespace vornel::fat
