// Whether two paths reach one file: the check that keeps a program from writing its report into a
// volume it has mounted, whichever name the user gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/SameFile.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

namespace fs = std::filesystem;

TEST(SameFile, LinksAreOneFileAndOtherFilesAreNot) {
  const fs::path folder = MakeTempFolder("same-file");
  const fs::path image = folder / "volume.img";
  const fs::path other = folder / "other.img";
  std::ofstream(image) << "image";
  std::ofstream(other) << "other";
  fs::create_symlink(image, folder / "link.img");
  fs::create_hard_link(image, folder / "hard.img");
  struct Case {
    fs::path a, b;
    bool same;
  };
  const Case cases[] = {
      {image, image, true},
      {image, folder / "link.img", true},
      {folder / "hard.img", image, true},
      {folder / "." / "volume.img", image, true},
      {image, other, false},
      {image, folder / "missing.img", false},
      {folder / "missing.img", folder / "missing.img", false},
  };
  for (const Case& c : cases) EXPECT_EQ(common::SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
}

// The device asks itself what it is set up over, so this holds also where sysfs is not mounted.
TEST(SameFile, ALoopDeviceIsTheFileBehindIt) {
  const fs::path folder = MakeTempFolder("same-file-loop");
  const fs::path image = folder / "volume.img";
  const fs::path other = folder / "other.img";
  for (const fs::path& path : {image, other}) {
    std::ofstream(path).close();
    fs::resize_file(path, 1 << 20);
  }
  std::string device;
  if (RunCommand("losetup -f --show " + ShellQuote(image.string()), &device) != 0)
    GTEST_SKIP() << "no loop device can be set up here (losetup -f failed)";
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  EXPECT_TRUE(common::SameFile(device, image));
  EXPECT_TRUE(common::SameFile(image, device));
  EXPECT_TRUE(common::SameFile(device, device));
  EXPECT_FALSE(common::SameFile(device, other));
  RunCommand("losetup -d " + ShellQuote(device));
}

}  // namespace
}  // namespace vornel::testing
