// The Windows library has no NTFS backend (libntfs-3g has no Windows build): an NTFS image must be
// refused with that reason, not read as a damaged FAT volume, and left exactly as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/ImageVolume.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

TEST(NtfsImageOnWindows, IsRefusedWithTheReasonAndLeftUnchanged) {
  std::vector<char> sector(4096, '\0');
  const std::string oem = "NTFS    ";
  std::copy(oem.begin(), oem.end(), sector.begin() + 3);
  const std::string path = MakeTempFolder("ntfs-refusal") + "/ntfs.img";
  std::ofstream(path, std::ios::binary).write(sector.data(), static_cast<std::streamsize>(sector.size()));
  const std::string before = HostFileBytes(path);

  std::string why;
  EXPECT_EQ(OpenImageVolume(path, &why), nullptr);
  EXPECT_NE(why.find("NTFS images cannot be mounted on this system"), std::string::npos) << why;
  EXPECT_EQ(HostFileBytes(path), before);
}

}  // namespace
}  // namespace vornel::testing
