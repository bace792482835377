// The drives folder rule both programs mount by, and the drive strings both read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/VolumeQueries.h"

namespace vornel::common {
namespace {

namespace fs = std::filesystem;

TEST(DriveImages, OnlyXDotImgInLetterOrderAndOneImageALetter) {
  const fs::path folder = fs::path(VORNEL_TEST_TMP_ROOT) / "common" / "DriveImages";
  fs::remove_all(folder);
  fs::create_directories(folder / "D.img");  // a folder, listed all the same: the mount refuses it
  for (const char* name : {"F.img", "e.img", "E.img", "AB.img", "1.img", "G.IMG", "H.img.bak", "c.img"})
    std::ofstream(folder / name) << "x";
  std::vector<std::string> found;
  for (const DriveImage& image : DriveImagesIn(folder))
    found.push_back(image.volume + "=" + image.path.filename().string());
#ifdef _WIN32
  // Names differ only in case: one file on Windows, the first name it was made with.
  EXPECT_EQ(found, (std::vector<std::string>{"C:=c.img", "D:=D.img", "E:=e.img", "F:=F.img"}));
#else
  EXPECT_EQ(found, (std::vector<std::string>{"C:=c.img", "D:=D.img", "E:=E.img", "F:=F.img"}));
#endif
  fs::remove_all(folder);
  EXPECT_TRUE(DriveImagesIn(folder).empty());  // a missing folder
}

TEST(DriveStrings, SplitAtEachZero) {
  const char buffer[] = "A:\\\0C:\\\0E:\\\0";
  EXPECT_EQ(SplitDriveStrings(buffer, sizeof buffer - 1), (std::vector<std::string>{"A:\\", "C:\\", "E:\\"}));
  EXPECT_TRUE(SplitDriveStrings(buffer, 0).empty());
}

}  // namespace
}  // namespace vornel::common
