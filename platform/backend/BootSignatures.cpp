/*
 * Reads the start of an image file and matches it against the signature table, first match
 * winning. The probe length is fixed at compile time as the furthest byte any signature reaches,
 * which is 11 for two 8-byte signatures at offset 3.
 */
#include "platform/backend/BootSignatures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vornel {
namespace {
constexpr std::size_t kProbeBytes = [] {
  std::size_t end = 0;
  for (const BootSignature& signature : kBootSignatures) end = std::max(end, signature.offset + signature.bytes.size());
  return end;
}();
}  // namespace

BootKind BootKindOf(const std::uint8_t* sector, std::size_t size) {
  for (const BootSignature& signature : kBootSignatures) {
    // A file shorter than the signature's end fails this check, so no comparison reaches past the
    // bytes actually read.
    if (signature.offset + signature.bytes.size() <= size &&
        std::memcmp(sector + signature.offset, signature.bytes.data(), signature.bytes.size()) == 0)
      return signature.kind;
  }
  return BootKind::kUnknown;
}

BootKind BootKindOfFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return BootKind::kUnknown;
  std::uint8_t sector[kProbeBytes] = {};
  const std::size_t read = std::fread(sector, 1, sizeof sector, file);
  std::fclose(file);
  // The count read is passed, not the buffer size, so the zeroed tail of a short file is never
  // matched.
  return BootKindOf(sector, read);
}

}  // namespace vornel
