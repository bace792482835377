// Which file system an image holds, told by the signature its boot sector carries, before any
// backend reads it. One table for every backend that has such a signature; FAT has none of its own
// (its boot sector is judged as a whole by fatimage/FatGeometry.h) and is the backend tried when no
// signature matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornel {

enum class BootKind { kUnknown, kNtfs, kExfat };

struct BootSignature {
  BootKind kind;
  std::size_t offset;      // in the boot sector
  std::string_view bytes;  // exactly these, there
};

// The OEM name field (bytes 3-10) names the file system on NTFS and exFAT.
inline constexpr BootSignature kBootSignatures[] = {
    {BootKind::kNtfs, 3, std::string_view("NTFS    ", 8)},
    {BootKind::kExfat, 3, std::string_view("EXFAT   ", 8)},
};

// The kind the first `size` bytes of a boot sector show; kUnknown when no signature fits in them.
BootKind BootKindOf(const std::uint8_t* sector, std::size_t size);

// The kind the file at `path` shows. The probe opens the file for reading only, so nothing is
// locked for longer than the look; kUnknown when it cannot be read.
BootKind BootKindOfFile(const std::string& path);

}  // namespace vornel
