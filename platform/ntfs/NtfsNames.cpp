#include "platform/ntfs/NtfsNames.h"

#include <endian.h>

#include "platform/VolumeNames.h"

namespace vornel::ntfs {

std::string Utf16LeToUtf8(const std::uint16_t* name, int units) {
  std::string out;
  out.reserve(static_cast<std::size_t>(units));
  for (int i = 0; i < units; ++i) {
    char32_t c = le16toh(name[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      const char32_t low = le16toh(name[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool IsWindowsSystemFileName(const std::string& rootName) {
  for (const char* name : {"pagefile.sys", "hiberfil.sys", "swapfile.sys"}) {
    if (NamesEqual(rootName, name)) return true;
  }
  return false;
}

}  // namespace vornel::ntfs
