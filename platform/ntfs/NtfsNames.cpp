#include "platform/ntfs/NtfsNames.h"

#include <endian.h>

#include <vector>

#include "platform/VolumeNames.h"
#include "platform/ntfs/NtfsLibrary.h"

namespace vornel::ntfs {

std::string Utf16LeToUtf8(const std::uint16_t* name, int units) {
  // Nearly every name is ASCII, a byte a unit: a mount converts a million of them.
  int ascii = 0;
  while (ascii < units && le16toh(name[ascii]) < 0x80) ++ascii;
  if (ascii == units) {
    std::string out(static_cast<std::size_t>(units), '\0');
    for (int i = 0; i < units; ++i) out[i] = static_cast<char>(le16toh(name[i]));
    return out;
  }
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

std::shared_ptr<const CaseTable> VolumeCaseTable(const ntfs_volume* volume) {
  // A mounted volume always has its table; without one, names compare as on any other volume.
  if (volume->upcase == nullptr || volume->upcase_len == 0) return DefaultCaseTable();
  std::vector<std::uint16_t> upper(volume->upcase_len);
  for (std::size_t c = 0; c < upper.size(); ++c) upper[c] = le16_to_cpu(volume->upcase[c]);
  return std::make_shared<const CaseTable>(upper.data(), upper.size());
}

bool IsWindowsSystemFileName(const std::string& rootName, const CaseTable& table) {
  for (const char* name : {"pagefile.sys", "hiberfil.sys", "swapfile.sys"}) {
    if (NamesEqual(rootName, name, table)) return true;
  }
  return false;
}

}  // namespace vornel::ntfs
