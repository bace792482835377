// A FAT volume made by mkfs.fat and mtools, read back through the drive table and compared with
// what mtools itself says: listing, sizes, lookups, cluster chains, bitmap and free space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

class FatListingTest : public ::testing::TestWithParam<FatImageOptions> {
 protected:
  // Every width from the parameter gets its own image and is mounted at a lowercase letter, which
  // the drive table takes as E:.
  void SetUp() override {
    RequireFatTools();
    folder_ = MakeTempFolder("fat-listing");
    image_ = std::make_unique<FatImage>(folder_, "volume.img", GetParam());
    files_ = FillSampleVolume(*image_);
    volume_ = MountImage("e:", image_->Path());
    ASSERT_NE(volume_, nullptr);
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::string folder_;
  std::unique_ptr<FatImage> image_;
  std::vector<std::pair<std::string, std::string>> files_;
  std::shared_ptr<fat::FatVolume> volume_;
};

TEST_P(FatListingTest, ListsWhatMtoolsListsWithSizesAndAttributes) {
  std::map<std::string, FindData> found;
  WalkAll("E:\\", &found);
  std::set<std::string> ours;
  // substr(3) strips "E:\" so the paths match the mtools listing after its slashes become
  // backslashes.
  for (const auto& [path, data] : found) ours.insert(path.substr(3));
  std::set<std::string> theirs;
  for (const std::string& path : image_->ListAll()) theirs.insert(Backslashed(path));
  EXPECT_EQ(ours, theirs);
  for (const auto& [path, content] : files_) {
    const FindData& data = found["E:\\" + Backslashed(path)];
    // Only the low size word is compared; the sample files are small enough for it to hold the
    // whole size.
    EXPECT_EQ(data.sizeLow, content.size()) << path;
    EXPECT_EQ(data.attributes, kAttrArchive) << path;
  }
  // Folders are keyed with a trailing backslash.
  EXPECT_EQ(found["E:\\Documents\\"].attributes, kAttrDirectory);
  // The label entry (VORNEL..) is not listed; the label is the volume's.
  EXPECT_EQ(volume_->Information().label, GetParam().label);
}

TEST_P(FatListingTest, DotEntriesComeFirstExceptInTheRoot) {
  std::vector<std::string> names;
  FindData data;
  FindHandle find = Drives().FindFirstFile("E:\\Documents\\*.*", &data);
  ASSERT_NE(find, kInvalidFindHandle);
  do names.push_back(data.name);
  while (Drives().FindNextFile(find, &data));
  // The listing ends with no-more-files, not some other error.
  EXPECT_EQ(Drives().LastError(), kErrorNoMoreFiles);
  Drives().FindClose(find);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], ".");
  EXPECT_EQ(names[1], "..");
  find = Drives().FindFirstFile("E:\\*.*", &data);
  ASSERT_NE(find, kInvalidFindHandle);
  // The root folder has no "." or ".." entries.
  do EXPECT_TRUE(data.name != "." && data.name != "..");
  while (Drives().FindNextFile(find, &data));
  Drives().FindClose(find);
}

TEST_P(FatListingTest, LookupIgnoresCaseAndMatchesShortNames) {
  struct Case {
    const char* path;
    bool exists;
    bool directory;
  };
  const Case cases[] = {
      {"E:\\readme.txt", true, false},
      {"e:\\ReadMe.TXT", true, false},
      {"E:\\DOCUMENTS\\reports 2024\\", true, true},
      {"E:\\ÜNÏCÖDÉ ΩΜΈΓΑ\\привет МИР.TXT", true, false},
      {"E:\\documents\\A RATHER LONG FILE NAME.TEXT", true, false},
      {"E:\\DOCUME~1\\SMALL.TXT", true, false},  // 8.3 name of "Documents"
      {"E:\\", true, true},
      {"E:\\Documents\\missing.txt", false, false},
      {"E:\\Documents\\..\\README.TXT", false, false},  // nothing climbs
      {"E:README.TXT", false, false},                   // relative to a current folder
  };
  for (const Case& c : cases) {
    // PathFileExists and PathIsDirectory must agree with each other on every case.
    EXPECT_EQ(Drives().PathFileExists(c.path), c.exists) << c.path;
    EXPECT_EQ(Drives().PathIsDirectory(c.path), c.directory) << c.path;
  }
  FindData data;
  // A pattern without wildcards matches one entry, ignoring case in both the folder and the file
  // name.
  const FindHandle find = Drives().FindFirstFile("E:\\ünïcödé ωμέγα\\ПРИВЕТ мир.txt", &data);
  ASSERT_NE(find, kInvalidFindHandle);
  EXPECT_EQ(data.name, "Привет мир.txt");  // listed as stored
  Drives().FindClose(find);
}

// Opens remember the folder of the last path; a sequence that jumps between folders, cases and
// malformed forms must find exactly what a fresh lookup of each path finds.
TEST_P(FatListingTest, OpensInASequenceFindWhatEachPathNames) {
  struct Case {
    const char* path;
    std::uint32_t error;  // 0: opens
    const char* chainOf;  // the file mtools must show at that path, when it opens
  };
  const Case cases[] = {
      {"E:\\README.TXT", 0, "README.TXT"},
      {"E:\\Documents\\README.TXT", kErrorFileNotFound, nullptr},
      {"E:\\Documents\\small.txt", 0, "Documents/small.txt"},
      {"E:\\Documents\\README.TXT", kErrorFileNotFound, nullptr},
      {"E:\\DOCUMENTS\\SMALL.TXT", 0, "Documents/small.txt"},
      {"E:\\Documents\\a rather long file name.TEXT", 0, "Documents/A rather long file name.text"},
      {"E:\\README.TXT", 0, "README.TXT"},
      {"E:\\Documents\\Reports 2024\\fragmented report.bin", 0, "Documents/Reports 2024/fragmented report.bin"},
      {"E:\\Documents\\Reports 2024\\..\\small.txt", kErrorPathNotFound, nullptr},
      {"E:\\Documents\\Reports 2024\\.", kErrorPathNotFound, nullptr},
      {"E:\\Documents\\Reports 2024\\\\fragmented report.bin", 0, "Documents/Reports 2024/fragmented report.bin"},
      {"E:\\Documents\\Reports 2024/fragmented report.bin", 0, "Documents/Reports 2024/fragmented report.bin"},
      {"E:\\Nowhere\\small.txt", kErrorPathNotFound, nullptr},
      {"E:\\Documents\\Reports 2024\\small.txt", kErrorFileNotFound, nullptr},
      {"E:\\big fragmented.bin", 0, "big fragmented.bin"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    std::uint32_t error = 0;
    // On failure Extents leaves the reason in error; on success error is not consulted.
    const bool opened = Extents(c.path, &extents, &error);
    EXPECT_EQ(opened ? 0u : error, c.error) << c.path;
    if (!opened || !c.chainOf) continue;
    std::vector<std::int64_t> expected;
    // mtools counts data clusters from 2, while the extents count from 0: cluster 5 is extent
    // position 3.
    for (std::uint32_t cluster : image_->ChainOf(c.chainOf)) expected.push_back(static_cast<std::int64_t>(cluster) - 2);
    EXPECT_EQ(Expand(extents), expected) << c.path;
  }
}

TEST_P(FatListingTest, PathsOutsideMountedLettersFindNothing) {
  // Relative paths, a root without a letter, an unmounted letter, a host path, a parent climb and
  // a drive-relative form all fail both to list and to open.
  for (const char* pattern : {"*.*", "\\*.*", "Documents\\*.*", "Q:\\*.*", "/etc/*", "..\\*.*", "E:*.*"}) {
    FindData data;
    EXPECT_EQ(Drives().FindFirstFile(pattern, &data), kInvalidFindHandle) << pattern;
    EXPECT_EQ(Drives().CreateFile(pattern, 0, kFileShareRead, kOpenExisting, kFileFlagBackupSemantics), kInvalidHandle)
        << pattern;
  }
}

TEST_P(FatListingTest, ExtentsAreMtoolsChainsShiftedByTheFirstDataCluster) {
  std::map<std::string, FindData> found;
  WalkAll("E:\\", &found);
  int fragmented = 0;
  for (const auto& [path, data] : found) {
    const bool dir = data.attributes & kAttrDirectory;
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    // Folders are opened as folders, so their chains are checked too, except that a fixed root
    // yields none.
    ASSERT_TRUE(Extents(path, &extents, nullptr, dir)) << path;
    std::string volumePath = path.substr(3);
    // The trailing backslash of a folder key is dropped, since mtools names a folder without it.
    if (dir) volumePath.pop_back();
    std::replace(volumePath.begin(), volumePath.end(), '\\', '/');
    std::vector<std::int64_t> expected;
    for (std::uint32_t c : image_->ChainOf(volumePath)) expected.push_back(static_cast<std::int64_t>(c) - 2);
    EXPECT_EQ(Expand(extents), expected) << path;
    // Consecutive clusters come as one extent.
    for (std::size_t i = 1; i < extents.size(); ++i)
      EXPECT_NE(extents[i - 1].first + extents[i - 1].second, extents[i].first) << path;
    if (extents.size() > 1 && !dir) ++fragmented;
  }
  // The sample volume holds at least three fragmented files.
  EXPECT_GE(fragmented, 3);
  std::vector<std::pair<std::int64_t, std::int64_t>> extents;
  // A file with no clusters opens with no extents.
  ASSERT_TRUE(Extents("E:\\empty.dat", &extents));
  EXPECT_TRUE(extents.empty());
  ASSERT_TRUE(Extents("E:\\", &extents, nullptr, true));
  // FAT12 and FAT16 keep the root in a fixed area; FAT32's root is a cluster chain.
  EXPECT_EQ(extents.empty(), GetParam().fatBits != 32);  // a fixed root has no clusters
}

TEST_P(FatListingTest, ShortRetrievalBufferGivesPartialResultAndMoreData) {
  const Handle file = Drives().CreateFile("E:\\big fragmented.bin", 0, kFileShareRead, kOpenExisting, 0);
  ASSERT_NE(file, kInvalidHandle);
  // 16 header bytes plus two 16-byte extents: room for only two of the file's extents.
  std::uint8_t out[16 + 2 * 16];
  const StartingVcnInput in{0};
  std::uint32_t returned = 0;
  EXPECT_FALSE(Drives().DeviceIoControl(file, kFsctlGetRetrievalPointers, &in, sizeof in, out, sizeof out, &returned));
  EXPECT_EQ(Drives().LastError(), kErrorMoreData);
  RetrievalPointersHeader header;
  std::memcpy(&header, out, sizeof header);
  // The header counts the extents written, two, not the file's full count.
  EXPECT_EQ(header.extentCount, 2u);
  // The filled part of the buffer is reported, 48 bytes.
  EXPECT_EQ(returned, sizeof out);
  Drives().CloseHandle(file);
}

TEST_P(FatListingTest, BitmapAndFreeSpaceAgreeWithTheFat) {
  const Handle volume = Drives().CreateFile("\\\\.\\E:", kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite,
                                            kOpenExisting, 0);
  ASSERT_NE(volume, kInvalidHandle);
  const fat::Geometry& g = volume_->Shape();
  // 16 header bytes and one bit per cluster, plus a byte for the remainder: 2100 clusters give 262
  // full bytes and 4 bits, so 263 bytes.
  std::vector<std::uint8_t> out(16 + g.clusterCount / 8 + 1);
  const StartingLcnInput in{0};
  std::uint32_t returned = 0;
  ASSERT_TRUE(Drives().DeviceIoControl(volume, kFsctlGetVolumeBitmap, &in, sizeof in, out.data(),
                                       static_cast<std::uint32_t>(out.size()), &returned));
  VolumeBitmapHeader header;
  std::memcpy(&header, out.data(), sizeof header);
  EXPECT_EQ(header.bitmapSize, g.clusterCount);
  std::uint64_t used = 0;
  // Cluster c is bit c % 8 of byte c / 8, lowest bit first.
  for (std::uint32_t c = 0; c < g.clusterCount; ++c) used += (out[16 + c / 8] >> (c % 8)) & 1;
  // Every file's clusters are marked used.
  for (const auto& [path, content] : files_) {
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    ASSERT_TRUE(Extents("E:\\" + Backslashed(path), &extents));
    for (std::int64_t c : Expand(extents)) EXPECT_TRUE((out[16 + c / 8] >> (c % 8)) & 1) << path << " " << c;
  }
  DiskFreeSpace space;
  ASSERT_TRUE(Drives().GetDiskFreeSpace("E:\\", &space));
  EXPECT_EQ(space.totalClusters, g.clusterCount);
  // Free space is the cluster count minus the bits set, so the bitmap and the free count must
  // agree exactly.
  EXPECT_EQ(space.freeClusters, g.clusterCount - used);
  EXPECT_EQ(space.sectorsPerCluster * space.bytesPerSector, image_->ClusterBytes());
  DiskFreeSpaceEx ex;
  ASSERT_TRUE(Drives().GetDiskFreeSpaceEx("E:\\", &ex));
  EXPECT_EQ(ex.totalFreeBytes, std::uint64_t{space.freeClusters} * image_->ClusterBytes());
  DiskGeometry geometry;
  ASSERT_TRUE(
      Drives().DeviceIoControl(volume, kIoctlDiskGetDriveGeometry, nullptr, 0, &geometry, sizeof geometry, &returned));
  EXPECT_EQ(geometry.bytesPerSector, 512u);
  EXPECT_EQ(geometry.mediaType, 12);
  EXPECT_GE(geometry.cylinders, 1);

  // A short bitmap buffer: the first bytes and error 234.
  std::uint8_t small[16 + 4];
  // 16 header bytes and 4 bitmap bytes: enough for the first 32 clusters.
  EXPECT_FALSE(Drives().DeviceIoControl(volume, kFsctlGetVolumeBitmap, &in, sizeof in, small, sizeof small, &returned));
  EXPECT_EQ(Drives().LastError(), kErrorMoreData);
  EXPECT_EQ(returned, sizeof small);
  // The partial bitmap must equal the start of the full one.
  EXPECT_EQ(std::memcmp(small + 16, out.data() + 16, 4), 0);
  Drives().CloseHandle(volume);
}

INSTANTIATE_TEST_SUITE_P(Widths, FatListingTest, ::testing::Values(kFat12, kFat16, kFat32),
                         [](const auto& info) { return "Fat" + std::to_string(info.param.fatBits); });

}  // namespace
}  // namespace vornel::testing
