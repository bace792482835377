// Opening, listing, path questions, free space, faults, the call log and the consistency check of
// the memory volume.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/memory/MemoryVolume.h"
#include "tests/platform/MemoryVolumeRequests.h"

namespace vornel::test {
namespace {

using ::testing::ElementsAre;

// Collects names in the order the volume yields them. FindFirstFile already fills data with the
// first entry, hence the do-while, and the find handle is closed only if it was opened. When error
// is given, it gets LastError from the failed first call or from the FindNextFile that ended the
// loop.
std::vector<std::string> List(PerVolumeOps& ops, const std::string& pattern, std::uint32_t* error = nullptr) {
  std::vector<std::string> names;
  FindData data;
  const FindHandle find = ops.FindFirstFile(pattern, &data);
  if (find == kInvalidFindHandle) {
    if (error) *error = ops.LastError();
    return names;
  }
  do names.push_back(data.name);
  while (ops.FindNextFile(find, &data));
  if (error) *error = ops.LastError();
  ops.FindClose(find);
  return names;
}

TEST(MemoryVolumeListing, DotsFirstExceptInTheRootThenInsertionOrder) {
  MemoryVolume volume(64);
  volume.AddFile("zeta.txt", {});
  volume.AddFolder("Docs");
  volume.AddFile("alpha", {});
  volume.AddFile("Docs\\b.txt", {});
  volume.AddFile("Docs\\a.txt", {});
  volume.AddFolder("Docs\\Empty");
  std::uint32_t error = 0;
  // The root lists no "." or ".."; entries come in the order they were added, not sorted, and a
  // full listing ends with no-more-files.
  EXPECT_THAT(List(volume, "E:\\*.*", &error), ElementsAre("zeta.txt", "Docs", "alpha"));
  EXPECT_EQ(error, kErrorNoMoreFiles);
  // The folder is found as "docs" though it was added as "Docs"; a subfolder lists its dots first,
  // and an empty one lists only them.
  EXPECT_THAT(List(volume, "E:\\docs\\*.*"), ElementsAre(".", "..", "b.txt", "a.txt", "Empty"));
  EXPECT_THAT(List(volume, "E:\\Docs\\Empty\\*.*"), ElementsAre(".", ".."));
  // The pattern filters names, which keep insertion order: b.txt before a.txt.
  EXPECT_THAT(List(volume, "E:\\Docs\\*.txt"), ElementsAre("b.txt", "a.txt"));
}

TEST(MemoryVolumeListing, OneEntryByNameAndTheErrorsOfMissingPaths) {
  MemoryVolume volume(64);
  volume.AddFile("Docs\\Report.DOC", {{3, 2}}, kAttrArchive | kAttrHidden, 5000);
  FindData data;
  const FindHandle find = volume.FindFirstFile("E:\\DOCS\\report.doc", &data);
  ASSERT_NE(find, kInvalidFindHandle);
  EXPECT_EQ(data.name, "Report.DOC");  // the name as stored, not as asked
  EXPECT_EQ(data.attributes, kAttrArchive | kAttrHidden);
  EXPECT_EQ(data.sizeLow, 5000u);
  // A pattern without wildcards matches one entry, so the next call ends with no-more-files.
  EXPECT_FALSE(volume.FindNextFile(find, &data));
  EXPECT_EQ(volume.LastError(), kErrorNoMoreFiles);
  EXPECT_TRUE(volume.FindClose(find));
  // A find handle that is already closed cannot be closed again.
  EXPECT_FALSE(volume.FindClose(find));

  struct Case {
    const char* pattern;
    std::uint32_t error;
  };
  // A malformed pattern ("E:Docs", relative to a current folder) finds nothing, as on FAT.
  for (const Case& c : {Case{"E:\\Docs\\missing.doc", kErrorFileNotFound}, Case{"E:\\Nope\\*.*", kErrorPathNotFound},
                        Case{"E:\\Nope\\x", kErrorPathNotFound}, Case{"E:\\Docs\\Report.DOC\\*.*", kErrorPathNotFound},
                        Case{"E:Docs\\*.*", kErrorFileNotFound}, Case{"E:\\", kErrorFileNotFound}}) {
    FindData unused;
    // A missing name in an existing folder is file-not-found; a missing folder, or a file used as
    // a folder, is path-not-found; the root itself, "E:\\", finds nothing.
    EXPECT_EQ(volume.FindFirstFile(c.pattern, &unused), kInvalidFindHandle) << c.pattern;
    EXPECT_EQ(volume.LastError(), c.error) << c.pattern;
  }
  MemoryVolume empty(8);
  std::uint32_t error = 0;
  // With no entries and no dots, listing an empty root fails at the first call with
  // file-not-found.
  EXPECT_TRUE(List(empty, "E:\\*.*", &error).empty());
  EXPECT_EQ(error, kErrorFileNotFound);
}

TEST(MemoryVolumeListing, LargeSizesSplitIntoHighAndLow) {
  MemoryVolume volume(64);
  volume.AddFile("big", {}, kAttrArchive, 0x123456789ull);
  FindData data;
  volume.FindFirstFile("E:\\big", &data);
  // 0x123456789 is split at 32 bits: high part 0x1, low part 0x23456789.
  EXPECT_EQ(data.sizeHigh, 0x1u);
  EXPECT_EQ(data.sizeLow, 0x23456789u);
}

TEST(MemoryVolumePaths, LookupIgnoresLetterCaseAndTheDriveLetter) {
  MemoryVolume volume(64);
  volume.AddFile("Dir\\Sub\\File.Txt", {});
  // The drive letter plays no part: Q: finds the same file.
  for (const char* path : {"E:\\dir\\sub\\file.txt", "Q:\\DIR\\SUB\\FILE.TXT", "e:\\Dir\\Sub\\File.Txt"}) {
    EXPECT_TRUE(volume.PathFileExists(path)) << path;
    EXPECT_FALSE(volume.PathIsDirectory(path)) << path;
    const Handle handle = OpenEntry(volume, path);
    EXPECT_NE(handle, kInvalidHandle) << path;
    volume.CloseHandle(handle);
  }
  EXPECT_TRUE(volume.PathIsDirectory("E:\\DIR\\sub"));
  // A folder with a trailing backslash counts as a folder, and so does the bare root.
  EXPECT_TRUE(volume.PathIsDirectory("E:\\dir\\"));
  EXPECT_TRUE(volume.PathIsDirectory("E:\\"));
  // A path through a file, or a name missing its extension, exists nowhere.
  EXPECT_FALSE(volume.PathFileExists("E:\\dir\\sub\\file.txt\\x"));
  EXPECT_FALSE(volume.PathFileExists("E:\\dir\\sub\\file"));
  EXPECT_FALSE(volume.PathFileExists("E:dir"));  // relative to a current folder: not ours to guess
}

TEST(MemoryVolumePaths, FoldersOpenOnlyWithBackupSemantics) {
  MemoryVolume volume(64);
  volume.AddFolder("Dir");
  // Without backup semantics, opening a folder is refused with access-denied.
  EXPECT_EQ(OpenEntry(volume, "E:\\Dir"), kInvalidHandle);
  EXPECT_EQ(volume.LastError(), kErrorAccessDenied);
  EXPECT_NE(OpenEntry(volume, "E:\\Dir", kFileFlagBackupSemantics), kInvalidHandle);
  // A missing name in an existing folder is file-not-found; a missing parent folder is
  // path-not-found.
  EXPECT_EQ(OpenEntry(volume, "E:\\Dir\\none"), kInvalidHandle);
  EXPECT_EQ(volume.LastError(), kErrorFileNotFound);
  EXPECT_EQ(OpenEntry(volume, "E:\\None\\x"), kInvalidHandle);
  EXPECT_EQ(volume.LastError(), kErrorPathNotFound);
  EXPECT_EQ(OpenEntry(volume, "\\\\.\\E:\\Dir"), kInvalidHandle);  // only the bare device path is the volume
}

TEST(MemoryVolumeBuilding, MistakesInTheTestThrow) {
  MemoryVolume volume(64);
  volume.AddFile("a\\b", {});
  // A second entry differing only in case, a folder over a file, an entry beneath a file, an empty
  // name and the extents of an unknown entry all throw.
  EXPECT_THROW(volume.AddFile("A\\B", {}), std::invalid_argument);
  EXPECT_THROW(volume.AddFolder("a\\b"), std::invalid_argument);
  EXPECT_THROW(volume.AddFile("a\\b\\c", {}), std::invalid_argument);
  EXPECT_THROW(volume.AddFile("", {}), std::invalid_argument);
  EXPECT_THROW(volume.ExtentsOf("nothing"), std::invalid_argument);
  // AddFolder on an existing folder, in any letter case, returns that folder instead of throwing.
  EXPECT_EQ(volume.AddFolder("A"), volume.AddFolder("a"));  // an existing folder is returned
}

TEST(MemoryVolumeBuilding, BulkBuildingMatchesPathBuilding) {
  MemoryVolume volume(1 << 16);
  // Called before adding 20 folders and 2000 files.
  volume.Reserve(2100);
  // File i of folder f gets two clusters at LCN (f × 100 + i) × 2, so the 2000 files tile clusters
  // 0-3999 without overlap; dir7\file42.dat starts at 742 × 2 = 1484.
  for (std::uint32_t f = 0; f < 20; ++f) {
    const auto folder = volume.AddFolderIn(MemoryVolume::kRootFolder, "dir" + std::to_string(f));
    for (std::uint32_t i = 0; i < 100; ++i)
      volume.AddFileIn(folder, "file" + std::to_string(i) + ".dat", {{(f * 100 + i) * 2, 2}});
  }
  EXPECT_TRUE(volume.PathFileExists("E:\\DIR7\\FILE42.DAT"));
  EXPECT_EQ(volume.ExtentsOf("dir7\\file42.dat").at(0).Lcn, (7u * 100 + 42) * 2);
  // 100 files plus "." and "..".
  EXPECT_EQ(List(volume, "E:\\dir19\\*.*").size(), 102u);
  // 4000 clusters are used, leaving 65536 - 4000 free.
  EXPECT_EQ(volume.FreeClusters(), (1u << 16) - 4000u);
  EXPECT_EQ(volume.CheckConsistency(), "");
}

TEST(MemoryVolumeSpace, FreeSpaceFiguresAndSaturation) {
  // 512 × 4 = 2048 bytes per cluster; 100 of 1000 clusters are used, leaving 900, and 900 × 2048 =
  // 1,843,200 free bytes.
  MemoryVolume volume(1000, 512, 4);
  volume.AddFile("a", {{0, 100}});
  DiskFreeSpace space;
  ASSERT_TRUE(volume.GetDiskFreeSpace("E:\\", &space));
  EXPECT_EQ(space.sectorsPerCluster, 4u);
  EXPECT_EQ(space.bytesPerSector, 512u);
  EXPECT_EQ(space.freeClusters, 900u);
  EXPECT_EQ(space.totalClusters, 1000u);
  DiskFreeSpaceEx spaceEx;
  ASSERT_TRUE(volume.GetDiskFreeSpaceEx("E:\\", &spaceEx));
  EXPECT_EQ(spaceEx.totalBytes, 1000u * 2048u);
  EXPECT_EQ(spaceEx.totalFreeBytes, 900u * 2048u);
  // Free space is answered for the root; a file path fails.
  EXPECT_FALSE(volume.GetDiskFreeSpace("E:\\a", &space));

  // 2^32 + 5 clusters with 4 used leave 2^32 + 1 free; both counts exceed 32 bits and saturate at
  // 0xFFFFFFFF.
  MemoryVolume huge((1ull << 32) + 5, 512, 1);
  huge.MarkUsed(0, 4);
  ASSERT_TRUE(huge.GetDiskFreeSpace("E:\\", &space));
  EXPECT_EQ(space.totalClusters, 0xFFFFFFFFu);
  EXPECT_EQ(space.freeClusters, 0xFFFFFFFFu);
}

TEST(MemoryVolumeFaults, EachChosenCallFailsWithItsErrorAndOnlyIt) {
  MemoryVolume volume(64);
  volume.AddFile("a", {{1, 1}});
  volume.AddFile("b", {{2, 1}});
  volume.AddFile("c", {{3, 1}});
  // Fault names are matched without regard to case or drive letter: "A" hits a and "e:\\b" hits b.
  volume.FailOpen("A", 32);
  volume.FailGetFileInformation("e:\\b");
  volume.FailRetrieval("c", 1117);

  EXPECT_EQ(OpenEntry(volume, "E:\\a"), kInvalidHandle);
  EXPECT_EQ(volume.LastError(), 32u);
  const Handle b = OpenEntry(volume, "E:\\B");
  EXPECT_FALSE(volume.GetFileInformationByHandle(b));
  // An information fault set without a code fails with access-denied, while b's retrieval still
  // answers.
  EXPECT_EQ(volume.LastError(), kErrorAccessDenied);
  EXPECT_EQ(RequestRetrieval(volume, b, 64).error, 0u);
  const Handle c = OpenEntry(volume, "E:\\c");
  EXPECT_TRUE(volume.GetFileInformationByHandle(c));
  // The retrieval fault on c affects only retrieval, not c's open or its information.
  EXPECT_EQ(RequestRetrieval(volume, c, 64).error, 1117u);

  volume.FailQuery(MemoryVolume::Query::DiskFreeSpaceEx);
  DiskFreeSpaceEx spaceEx;
  EXPECT_FALSE(volume.GetDiskFreeSpaceEx("E:\\", &spaceEx));
  // A query fault fails with not-ready.
  EXPECT_EQ(volume.LastError(), kErrorNotReady);

  // ClearFaults removes every fault set above.
  volume.ClearFaults();
  EXPECT_NE(OpenEntry(volume, "E:\\a"), kInvalidHandle);
  EXPECT_EQ(RequestRetrieval(volume, c, 64).error, 0u);
}

TEST(MemoryVolumeFaults, NthBitmapRequestAndVolumeOpen) {
  MemoryVolume volume(64);
  const Handle device = OpenVolumeDevice(volume);
  // Only the second bitmap request fails; the requests before and after it succeed.
  volume.FailBitmapRead(2, kErrorWriteFault);
  EXPECT_EQ(RequestBitmap(volume, device, 100).error, 0u);
  EXPECT_EQ(RequestBitmap(volume, device, 100).error, kErrorWriteFault);
  EXPECT_EQ(RequestBitmap(volume, device, 100).error, 0u);

  volume.FailVolumeOpen();
  // A volume-open fault fails with access-denied.
  EXPECT_EQ(OpenVolumeDevice(volume), kInvalidHandle);
  EXPECT_EQ(volume.LastError(), kErrorAccessDenied);
}

TEST(MemoryVolumeFaults, NamedFileAndEveryMoveAfterN) {
  MemoryVolume volume(64);
  volume.AddFile("a", {{1, 1}});
  volume.AddFile("b", {{2, 1}});
  const Handle device = OpenVolumeDevice(volume);
  const Handle a = OpenEntry(volume, "E:\\a");
  const Handle b = OpenEntry(volume, "E:\\b");
  // A move fault on b fails its moves with access-denied, while moves of a go through.
  volume.FailMove("B");
  EXPECT_EQ(RequestMove(volume, device, b, 0, 10, 1), kErrorAccessDenied);
  EXPECT_EQ(RequestMove(volume, device, a, 0, 10, 1), 0u);

  // The next two moves succeed and every later one fails with the given code: a moves to 11 and
  // then 12, and stays at 12. The failed moves leave the volume consistent.
  volume.FailMovesAfter(2, kErrorWriteFault);
  EXPECT_EQ(RequestMove(volume, device, a, 0, 11, 1), 0u);
  EXPECT_EQ(RequestMove(volume, device, a, 0, 12, 1), 0u);
  EXPECT_EQ(RequestMove(volume, device, a, 0, 13, 1), kErrorWriteFault);
  EXPECT_EQ(RequestMove(volume, device, a, 0, 14, 1), kErrorWriteFault);
  EXPECT_EQ(volume.ExtentsOf("a").at(0).Lcn, 12u);
  EXPECT_EQ(volume.CheckConsistency(), "");
}

TEST(MemoryVolumeCalls, TheLogShowsOpensClosesAndMovesInOrder) {
  MemoryVolume volume(64);
  volume.AddFile("Dir\\File", {{1, 1}});
  volume.FailOpen("dir\\file");
  const Handle device = OpenVolumeDevice(volume);
  EXPECT_EQ(OpenEntry(volume, "E:\\dir\\file"), kInvalidHandle);
  volume.ClearFaults();
  const Handle file = OpenEntry(volume, "E:\\dir\\file");
  RequestMove(volume, device, file, 0, 5, 1);
  // The file now lies at cluster 5, so this second move onto cluster 5 fails and is logged with
  // "fail".
  RequestMove(volume, device, file, 0, 5, 1);
  volume.CloseHandle(file);
  const Handle root = OpenEntry(volume, "E:\\", kFileFlagBackupSemantics);
  volume.CloseHandle(root);
  volume.CloseHandle(device);
  // Each entry uses the path as stored, "Dir\\File", though the file was opened in lower case. The
  // failed open is logged too, the root appears as "\\", and closing the device gives
  // "close-volume".
  EXPECT_THAT(volume.Calls(),
              ElementsAre("open-volume", "open Dir\\File fail", "open Dir\\File", "move Dir\\File 0 5 1 ok",
                          "move Dir\\File 0 5 1 fail", "close Dir\\File", "open \\", "close \\", "close-volume"));
  EXPECT_EQ(volume.OpenHandleCount(), 0u);
  // Once closed, the device handle is invalid, so a second close fails.
  EXPECT_FALSE(volume.CloseHandle(device));
  EXPECT_EQ(volume.LastError(), kErrorInvalidHandle);
}

TEST(MemoryVolumeConsistency, FindsSharedUnmarkedAndStrayClusters) {
  {
    MemoryVolume volume(64);
    volume.AddFile("a", {{1, 4}});
    volume.AddFile("b", {{4, 2}});
    // a's clusters 1-4 and b's 4-5 share cluster 4, which the report names.
    EXPECT_THAT(volume.CheckConsistency(), ::testing::HasSubstr("cluster 4"));
  }
  {
    MemoryVolume volume(64);
    volume.AddFile("a", {{1, 4}});
    volume.MarkFree(2, 1);
    // Cluster 2 is owned by a but marked free.
    EXPECT_THAT(volume.CheckConsistency(), ::testing::HasSubstr("cluster 2"));
  }
  {
    MemoryVolume volume(64);
    volume.MarkUsed(7, 2);
    // Used clusters owned by no file, like reserved ones, are not reported; freeing them brings
    // the free count back to all 64.
    EXPECT_EQ(volume.CheckConsistency(), "");
    volume.MarkFree(7, 2);
    EXPECT_EQ(volume.CheckConsistency(), "");
    EXPECT_EQ(volume.FreeClusters(), 64u);
  }
}

}  // namespace
}  // namespace vornel::test
