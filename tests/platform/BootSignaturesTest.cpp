// Which backend an image goes to is decided by its boot sector's signature before any backend
// reads it: a signature seen where there is none sends a FAT volume to the NTFS backend, a missed
// one reads an NTFS volume as a damaged FAT volume.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/BootSignatures.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

std::vector<std::uint8_t> SectorWith(std::size_t offset, const std::string& text, std::size_t size = 512) {
  std::vector<std::uint8_t> sector(size, 0);
  for (std::size_t i = 0; i < text.size() && offset + i < size; ++i)
    sector[offset + i] = static_cast<std::uint8_t>(text[i]);
  return sector;
}

TEST(BootSignatures, TellNtfsByItsOemNameAndNothingElse) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> sector;
    BootKind kind;
  };
  const Case cases[] = {
      {"NTFS's OEM name", SectorWith(3, "NTFS    "), BootKind::kNtfs},
      {"a FAT boot sector (mkfs.fat's OEM name)", SectorWith(3, "mkfs.fat"), BootKind::kUnknown},
      {"NTFS without the padding spaces", SectorWith(3, "NTFS\0\0\0\0"), BootKind::kUnknown},
      {"the name one byte off", SectorWith(4, "NTFS    "), BootKind::kUnknown},
      {"lower case", SectorWith(3, "ntfs    "), BootKind::kUnknown},
      {"only the bytes up to the name's last but one", SectorWith(3, "NTFS    ", 10), BootKind::kUnknown},
      {"exactly up to the name's end", SectorWith(3, "NTFS    ", 11), BootKind::kNtfs},
      {"nothing read", {}, BootKind::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(BootKindOf(c.sector.data(), c.sector.size()), c.kind) << c.what;
}

TEST(BootSignatures, AFileIsProbedForReadingOnlyAndAnUnreadableOneIsUnknown) {
  const std::string folder = MakeTempFolder("boot-signatures");
  const std::string ntfs = folder + "/ntfs.img";
  const std::vector<std::uint8_t> sector = SectorWith(3, "NTFS    ");
  std::ofstream(ntfs, std::ios::binary).write(reinterpret_cast<const char*>(sector.data()), 512);
  const std::string before = HostFileBytes(ntfs);
  EXPECT_EQ(BootKindOfFile(ntfs), BootKind::kNtfs);
  EXPECT_EQ(HostFileBytes(ntfs), before);

  const std::string shortFile = folder + "/short.img";
  std::ofstream(shortFile, std::ios::binary).write("\xEB\x52\x90NTFS", 7);
  EXPECT_EQ(BootKindOfFile(shortFile), BootKind::kUnknown);
  EXPECT_EQ(BootKindOfFile(folder + "/missing.img"), BootKind::kUnknown);
}

}  // namespace
}  // namespace vornel::testing
