// Names on a FAT volume: long names (UTF-16 on disk, UTF-8 here), 8.3 short names (the OEM code
// page 437 on disk). How names compare, and how UTF-16 names read, is platform/VolumeNames.h, shared
// by every backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/VolumeNames.h"

namespace vornel::fat {

// The 11 bytes of an 8.3 entry as the name Windows shows ("README.TXT", or "readme.txt" when the
// entry's case flags ask for lower case). The first byte 0x05 stands for 0xE5.
std::string ShortNameToUtf8(const std::uint8_t* raw11, std::uint8_t caseFlags);

}  // namespace vornel::fat
