// The drive-table exports the programs call instead of the Windows functions, on generated images.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

class FatDriveExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireFatTools();
    // Clears letters left by any earlier test, so the mounts below do not meet an old E: or G:.
    Drives().UnmountAll();
    folder_ = MakeTempFolder("fat-exports");
    image_ = std::make_unique<FatImage>(folder_, "volume.img", kFat16);
    files_ = FillSampleVolume(*image_);
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::string folder_;
  std::unique_ptr<FatImage> image_;
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(FatDriveExportsTest, MountRefusalsAndDriveStrings) {
  // Letters are accepted in either case; "e:" mounts at E:.
  ASSERT_EQ(VornelDrive_Mount("e:", image_->Path().c_str()), 1) << VornelDrive_LastError();
  // A successful mount leaves the last error empty.
  EXPECT_STREQ(VornelDrive_LastError(), "");
  struct Refusal {
    const char* name;
    std::string path;
    const char* reason;
  };
  FatImage other(folder_, "other.img", kFat12);
  const Refusal refusals[] = {
      {"E:", other.Path(), "already mounted"},
      {"G:", image_->Path(), "already mounted at E:"},  // the same image twice
      {"7:", other.Path(), "letter A to Z"},
      {"GG:", other.Path(), "letter A to Z"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(VornelDrive_Mount(r.name, r.path.c_str()), 0) << r.name;
    EXPECT_NE(std::string(VornelDrive_LastError()).find(r.reason), std::string::npos) << VornelDrive_LastError();
  }
  ASSERT_EQ(VornelDrive_Mount("g:", other.Path().c_str()), 1) << VornelDrive_LastError();

  char strings[16];
  // Filling with 'x' first makes any byte the call did not write visible in the comparison.
  std::memset(strings, 'x', sizeof strings);
  // Returns the characters written without the final terminator: "E:\" plus NUL and "G:\" plus NUL
  // make 8, then the extra NUL ends the list at 9 bytes.
  EXPECT_EQ(VornelDrive_GetLogicalDriveStringsA(sizeof strings, strings), 8u);
  EXPECT_EQ(std::memcmp(strings, "E:\\\0G:\\\0\0", 9), 0);
  // An 8-byte buffer lacks room for that final NUL, so the call returns the 9 bytes needed.
  EXPECT_EQ(VornelDrive_GetLogicalDriveStringsA(8, strings), 9u);  // too short: the size needed

  EXPECT_EQ(VornelDrive_GetDriveTypeA("E:\\"), kDriveFixed);
  EXPECT_EQ(VornelDrive_GetDriveTypeA("g:"), kDriveFixed);
  EXPECT_EQ(VornelDrive_GetDriveTypeA("Q:\\"), kDriveNoRootDir);
  // A null root name is treated as no root, not as a crash or a fixed drive.
  EXPECT_EQ(VornelDrive_GetDriveTypeA(nullptr), kDriveNoRootDir);

  EXPECT_EQ(VornelDrive_Unmount("e:"), 1);
  // The second unmount of the same letter fails, since it is already gone.
  EXPECT_EQ(VornelDrive_Unmount("E:"), 0);
  EXPECT_EQ(VornelDrive_GetDriveTypeA("E:\\"), kDriveNoRootDir);
}

TEST_F(FatDriveExportsTest, VolumeInformationFreeSpaceAttributesAndListing) {
  ASSERT_EQ(VornelDrive_Mount("E:", image_->Path().c_str()), 1) << VornelDrive_LastError();
  char label[32] = {}, fileSystem[16] = {};
  std::uint32_t serial = 0, maxComponent = 0, flags = 0;
  ASSERT_EQ(VornelDrive_GetVolumeInformationA("E:\\", label, sizeof label, &serial, &maxComponent, &flags, fileSystem,
                                              sizeof fileSystem),
            1);
  EXPECT_STREQ(label, "VORNEL16");
  EXPECT_STREQ(fileSystem, "FAT16");
  EXPECT_EQ(serial, 0x32323232u);
  EXPECT_EQ(maxComponent, 255u);
  char tiny[3];
  // A 3-byte buffer cannot hold "FAT16" and its terminator, so the call fails; null pointers for
  // the other outputs are accepted.
  EXPECT_EQ(VornelDrive_GetVolumeInformationA("E:\\", nullptr, 0, nullptr, nullptr, nullptr, tiny, sizeof tiny), 0);

  std::uint64_t available = 0, total = 0, free = 0;
  // Any path on the drive, not only its root, answers for the whole volume.
  ASSERT_EQ(VornelDrive_GetDiskFreeSpaceExA("E:\\Documents\\", &available, &total, &free), 1);
  EXPECT_EQ(available, free);
  EXPECT_GT(total, free);
  EXPECT_EQ(VornelDrive_GetDiskFreeSpaceExA("Q:\\", &available, &total, &free), 0);

  EXPECT_EQ(VornelDrive_GetFileAttributesA("E:\\"), kAttrDirectory);
  EXPECT_EQ(VornelDrive_GetFileAttributesA("e:\\documents\\"), kAttrDirectory);
  EXPECT_EQ(VornelDrive_GetFileAttributesA("E:\\README.TXT"), kAttrArchive);
  EXPECT_EQ(VornelDrive_GetFileAttributesA("E:\\missing"), kInvalidFileAttributes);
  // Wildcards are not names; attributes of a pattern are refused.
  EXPECT_EQ(VornelDrive_GetFileAttributesA("E:\\*.*"), kInvalidFileAttributes);
  // A path without a drive letter names no mounted volume.
  EXPECT_EQ(VornelDrive_GetFileAttributesA("README.TXT"), kInvalidFileAttributes);

  // Names of any length come through the pointer, valid until the next call on the handle.
  VornelFindDataA data{};
  void* find = VornelDrive_FindFirstFileA("E:\\Ünïcödé Ωμέγα\\*.*", &data);
  ASSERT_NE(find, nullptr);
  std::vector<std::string> names{data.cFileName};
  while (VornelDrive_FindNextFileA(find, &data)) names.emplace_back(data.cFileName);
  EXPECT_EQ(VornelDrive_FindClose(find), 1);
  // Dot entries come first, then the stored entries, with names in UTF-8.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "Привет мир.txt", "日本語のファイル.dat"}));
  EXPECT_EQ(VornelDrive_FindFirstFileA("*.*", &data), nullptr);
  EXPECT_EQ(VornelDrive_FindFirstFileA("E:\\missing\\*.*", &data), nullptr);
}

}  // namespace
}  // namespace vornel::testing
