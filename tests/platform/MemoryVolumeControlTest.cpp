// Device-control answers of the memory volume: bitmap and retrieval pointers with short buffers,
// and the rules of a move.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "platform/memory/MemoryVolume.h"
#include "tests/platform/MemoryVolumeRequests.h"

namespace vornel::test {
namespace {

using Runs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Flattens extents into (Lcn, Length) pairs, so a whole layout can be compared with a brace list
// and a mismatch prints both sides.
Runs RunsOf(const std::vector<Extent>& extents) {
  Runs runs;
  for (const Extent& e : extents) runs.emplace_back(e.Lcn, e.Length);
  return runs;
}

// Reads the used flag of every cluster, indexed by cluster number, with one IsClusterUsed call per
// cluster; comparing two snapshots shows whether any cluster's used state changed.
std::vector<bool> UsedMap(const MemoryVolume& volume) {
  std::vector<bool> used;
  for (std::uint64_t c = 0; c < volume.ClusterCount(); ++c) used.push_back(volume.IsClusterUsed(c));
  return used;
}

TEST(MemoryVolumeBitmap, WholeBitmapFromClusterZero) {
  MemoryVolume volume(20);
  volume.AddFile("a", {{0, 3}, {9, 1}});
  volume.MarkUsed(19, 1);
  const Handle device = OpenVolumeDevice(volume);
  // 16 + 3 bytes is the header plus three bitmap bytes, room for 24 clusters, so the whole
  // 20-cluster map fits and the request succeeds.
  const BitmapAnswer answer = RequestBitmap(volume, device, 16 + 3);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.header.startingLcn, 0);
  EXPECT_EQ(answer.header.bitmapSize, 20);
  // Bit c % 8 of byte c / 8 stands for cluster c: cluster 19 is bit 3 of byte 2, hence 0x08.
  EXPECT_EQ(answer.returned, 16u + 3u);
  // Clusters 0-2 and 9 and 19; bits past the last cluster are 0.
  EXPECT_THAT(answer.bits, ::testing::ElementsAre(0x07, 0x02, 0x08));
}

TEST(MemoryVolumeBitmap, ShortBufferGivesHeaderAndWhatFitsWithMoreData) {
  MemoryVolume volume(1000);
  volume.MarkUsed(0, 1000);
  const Handle device = OpenVolumeDevice(volume);
  // 1000 clusters need 125 bitmap bytes; 28 bytes leave 12 after the header, which covers clusters
  // 0-95.
  const BitmapAnswer answer = RequestBitmap(volume, device, 28);  // the engine's first, sizing request
  EXPECT_FALSE(answer.ok);
  // A short buffer is still filled to its end and reports the full bitmapSize, so the caller can
  // size its next request from this answer.
  EXPECT_EQ(answer.error, kErrorMoreData);
  EXPECT_EQ(answer.header.bitmapSize, 1000);
  EXPECT_EQ(answer.returned, 28u);
  // Every cluster is used, so each returned byte is 0xFF, which also sets them apart from the 0xEE
  // fill that RequestBitmap leaves in unwritten bytes.
  EXPECT_THAT(answer.bits, ::testing::Each(0xFF));

  // With fewer bytes than the header the request fails outright and returns nothing, so bits stays
  // empty.
  const BitmapAnswer none = RequestBitmap(volume, device, 15);  // not even the header
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, kErrorInsufficientBuffer);
  EXPECT_EQ(none.returned, 0u);
}

TEST(MemoryVolumeBitmap, StartRoundsDownToAByteAndEmptyVolumeAnswers) {
  MemoryVolume volume(64);
  volume.AddFile("a", {{8, 1}, {17, 1}});
  const Handle device = OpenVolumeDevice(volume);
  // Starting LCN 13 rounds down to 8, so bitmapSize is 64 - 8 = 56 and byte 0 covers clusters
  // 8-15: cluster 8 gives 0x01, and cluster 17, bit 1 of byte 1, gives 0x02.
  const BitmapAnswer answer = RequestBitmap(volume, device, 100, 13);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.header.startingLcn, 8);
  EXPECT_EQ(answer.header.bitmapSize, 56);
  EXPECT_EQ(answer.bits.at(0), 0x01);
  EXPECT_EQ(answer.bits.at(1), 0x02);
  // A start equal to the cluster count is refused, yet the empty volume below accepts start 0 and
  // answers with a header alone.
  EXPECT_EQ(RequestBitmap(volume, device, 100, 64).error, kErrorInvalidParameter);

  MemoryVolume empty(0);
  const BitmapAnswer zero = RequestBitmap(empty, OpenVolumeDevice(empty), 28);
  EXPECT_TRUE(zero.ok);
  EXPECT_EQ(zero.header.bitmapSize, 0);
  EXPECT_TRUE(zero.bits.empty());
}

TEST(MemoryVolumeBitmap, OnlyTheVolumeHandleAnswers) {
  MemoryVolume volume(64);
  volume.AddFile("a", {{1, 1}});
  // A file handle and a number no open call returned are both refused, each with its own error.
  EXPECT_EQ(RequestBitmap(volume, OpenEntry(volume, "E:\\a"), 100).error, kErrorInvalidParameter);
  EXPECT_EQ(RequestBitmap(volume, 999, 100).error, kErrorInvalidHandle);
}

TEST(MemoryVolumeRetrieval, ExtentsWithNextVcnAndMinusOneForRunsWithoutClusters) {
  MemoryVolume volume(100);
  // Compressed data: stored runs followed by runs without clusters; one run lies past the end.
  volume.AddFile("c.bin", {{10, 4}, {kNoClusters, 12}, {50, 2}, {5000, 3}}, kAttrArchive | kAttrCompressed);
  // Room for the 16-byte header and four 16-byte extents, exactly the file's four runs.
  const RetrievalAnswer answer = RequestRetrieval(volume, OpenEntry(volume, "E:\\c.bin"), 16 + 4 * 16);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.header.startingVcn, 0);
  ASSERT_EQ(answer.extents.size(), 4u);
  // nextVcn is the running sum of the run lengths: 4, 4 + 12 = 16, 18, 21. A run without clusters
  // reports LCN -1, and a run past the volume's end is reported as stored.
  EXPECT_EQ(answer.extents[0].nextVcn, 4);
  EXPECT_EQ(answer.extents[0].lcn, 10);
  EXPECT_EQ(answer.extents[1].nextVcn, 16);
  EXPECT_EQ(answer.extents[1].lcn, -1);
  EXPECT_EQ(answer.extents[2].nextVcn, 18);
  EXPECT_EQ(answer.extents[3].lcn, 5000);
  EXPECT_EQ(answer.extents[3].nextVcn, 21);
  // The run at LCN 5000 lies past the 100 clusters; adding it marks no cluster in range and leaves
  // the check clean.
  EXPECT_TRUE(volume.IsClusterUsed(99) == false);
  EXPECT_EQ(volume.CheckConsistency(), "");
}

TEST(MemoryVolumeRetrieval, ShortBufferGivesTheExtentsThatFitWithMoreData) {
  MemoryVolume volume(200);
  std::vector<Extent> extents;
  // 25 runs of two clusters at LCN 0, 4, ..., 96, so no two runs touch, each is its own extent,
  // and the file has 50 clusters.
  for (std::uint64_t i = 0; i < 25; ++i) extents.push_back({i * 4, 2});
  volume.AddFile("many", extents);
  const Handle file = OpenEntry(volume, "E:\\many");

  // 168 bytes leave 152 after the header: nine whole 16-byte extents. The half extent is unused,
  // returned stops at 160, and the ninth extent ends at VCN 9 × 2 = 18.
  const RetrievalAnswer first = RequestRetrieval(volume, file, 10 * 16 + 8);  // room for 9 and a half
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.error, kErrorMoreData);
  EXPECT_EQ(first.header.extentCount, 9u);
  EXPECT_EQ(first.returned, 16u + 9 * 16);
  EXPECT_EQ(first.extents.back().nextVcn, 18);

  // Unlike the bitmap, a buffer of just the header is not an insufficient-buffer failure: it
  // answers more-data with zero extents.
  const RetrievalAnswer none = RequestRetrieval(volume, file, 16);
  EXPECT_EQ(none.error, kErrorMoreData);
  EXPECT_EQ(none.header.extentCount, 0u);

  // 688 bytes exceed the 16 + 25 × 16 = 416 bytes needed.
  const RetrievalAnswer whole = RequestRetrieval(volume, file, 43 * 16);
  EXPECT_TRUE(whole.ok);
  EXPECT_EQ(whole.header.extentCount, 25u);

  // VCN 11 lies in the extent covering VCN 10-11, so the answer starts at that extent's first VCN
  // and lists the remaining 25 - 5 = 20.
  const RetrievalAnswer later = RequestRetrieval(volume, file, 43 * 16, 11);  // inside the sixth extent
  EXPECT_TRUE(later.ok);
  EXPECT_EQ(later.header.startingVcn, 10);
  EXPECT_EQ(later.header.extentCount, 20u);
  // VCN 50 is one past the file's last VCN, 49, and fails with this code.
  EXPECT_EQ(RequestRetrieval(volume, file, 43 * 16, 50).error, 38u);  // past the end of the file
}

TEST(MemoryVolumeRetrieval, EmptyFileAndEmptyFolderGiveNoExtents) {
  MemoryVolume volume(64);
  volume.AddFile("empty", {});
  volume.AddFolder("dir");
  for (const auto& [path, flags] : {std::pair{"E:\\empty", 0u}, std::pair{"E:\\dir", kFileFlagBackupSemantics}}) {
    // Folders open only with backup semantics, hence the flags per path; 336 bytes is ample, and
    // only the 16-byte header comes back.
    const RetrievalAnswer answer = RequestRetrieval(volume, OpenEntry(volume, path, flags), 336);
    EXPECT_TRUE(answer.ok) << path;
    EXPECT_EQ(answer.header.extentCount, 0u) << path;
    EXPECT_EQ(answer.returned, 16u) << path;
  }
  // Retrieval pointers are answered for files and folders; the volume handle is refused.
  EXPECT_EQ(RequestRetrieval(volume, OpenVolumeDevice(volume), 336).error, kErrorInvalidParameter);
}

// A small volume for the move rules: f = clusters 10-13 and 20-23, g = 40-43, 60-63 reserved.
struct MoveScene {
  // 16 clusters are in use: f's runs hold VCN 0-3 and 4-7, g holds 40-43, and 60-63 are marked
  // used with no file owning them. Both handles are kept because a move goes to the device and
  // names the file.
  MoveScene() : volume(256) {
    volume.AddFile("d\\f", {{10, 4}, {20, 4}});
    volume.AddFile("g", {{40, 4}});
    volume.MarkUsed(60, 4);
    device = OpenVolumeDevice(volume);
    file = OpenEntry(volume, "E:\\d\\f");
  }
  MemoryVolume volume;
  Handle device = kInvalidHandle;
  Handle file = kInvalidHandle;
};

// gtest builds a new fixture object for each test, so every TEST_F starts from this scene's
// layout.
class MemoryVolumeMove : public ::testing::Test, protected MoveScene {};

TEST_F(MemoryVolumeMove, RefusedMovesChangeNothing) {
  struct Case {
    const char* why;
    std::int64_t vcn, lcn;
    std::uint32_t count, error;
  };
  // LCN 58 for 4 reaches the reserved 60-61; VCN 2-5 onto 18-21 meets the file's own 20-21; VCN 6
  // for 4 needs VCN 9 of an eight-cluster file; LCN 254 for 4 needs clusters up to 257 of 256.
  // Occupied targets give access-denied, and malformed ranges give invalid-parameter.
  const Case cases[] = {
      {"target holds another file", 0, 40, 4, kErrorAccessDenied},
      {"target reaches a reserved cluster", 0, 58, 4, kErrorAccessDenied},
      {"target overlaps the file itself", 0, 12, 4, kErrorAccessDenied},
      {"target overlaps the file's other run", 2, 18, 4, kErrorAccessDenied},
      {"range runs past the file's end", 6, 100, 4, kErrorInvalidParameter},
      {"range starts past the file's end", 9, 100, 1, kErrorInvalidParameter},
      {"no clusters", 0, 100, 0, kErrorInvalidParameter},
      {"negative vcn", -1, 100, 2, kErrorInvalidParameter},
      {"negative lcn", 0, -4, 2, kErrorInvalidParameter},
      {"target past the volume's end", 0, 254, 4, kErrorInvalidParameter},
  };
  // One snapshot serves every case, because each refused move must leave the bitmap exactly as it
  // was.
  const std::vector<bool> before = UsedMap(volume);
  for (const Case& c : cases) {
    // Cleared each time so that Calls().back() is this case's move, logged with the path as stored
    // and "fail".
    volume.ClearCalls();
    EXPECT_EQ(RequestMove(volume, device, file, c.vcn, c.lcn, c.count), c.error) << c.why;
    EXPECT_EQ(RunsOf(volume.ExtentsOf("d\\f")), (Runs{{10, 4}, {20, 4}})) << c.why;
    EXPECT_EQ(UsedMap(volume), before) << c.why;
    EXPECT_EQ(volume.Calls().back(), "move d\\f " + std::to_string(c.vcn) + " " + std::to_string(c.lcn) + " " +
                                         std::to_string(c.count) + " fail")
        << c.why;
  }
  EXPECT_EQ(volume.CheckConsistency(), "");
}

TEST_F(MemoryVolumeMove, MovesExactlyTheRangeAndFreesItsOldClusters) {
  struct Case {
    const char* what;
    std::int64_t vcn, lcn;
    std::uint32_t count;
    Runs after;
  };
  // VCN 2-5 lies at LCN 12-13 and 20-21, so 100-103 takes the middle and 10-11 and 22-23 stay.
  // Moving VCN 4-7 onto 14-17 lands right after 10-13, and the two runs merge into one.
  const Case cases[] = {
      {"whole file", 0, 100, 8, {{100, 8}}},
      {"middle across both runs", 2, 100, 4, {{10, 2}, {100, 4}, {22, 2}}},
      {"second run joins the first", 4, 14, 4, {{10, 8}}},
      {"first run joins the second", 0, 16, 4, {{16, 8}}},
      {"one cluster at the end", 7, 0, 1, {{10, 4}, {20, 3}, {0, 1}}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh scene, because a successful move changes the volume the next case
    // would start from.
    MoveScene fresh;
    ASSERT_EQ(RequestMove(fresh.volume, fresh.device, fresh.file, c.vcn, c.lcn, c.count), 0u) << c.what;
    // Looked up in upper case, since entry names are matched without regard to case.
    EXPECT_EQ(RunsOf(fresh.volume.ExtentsOf("D\\F")), c.after) << c.what;
    EXPECT_EQ(fresh.volume.CheckConsistency(), "") << c.what;  // old clusters freed, new ones used
    // A move frees as many clusters as it takes, so the used count stays at 16.
    EXPECT_EQ(fresh.volume.FreeClusters(), 256u - 16u) << c.what;
  }
}

TEST_F(MemoryVolumeMove, AFileMovedBeforeMovesFromWhereItLiesNow) {
  ASSERT_EQ(RequestMove(volume, device, file, 0, 100, 4), 0u);
  // The second move reads f's current runs: VCN 0-1 now lie at 100-101, which move to 200-201 and
  // are freed, leaving 102-103 as VCN 2-3.
  ASSERT_EQ(RequestMove(volume, device, file, 0, 200, 2), 0u);
  EXPECT_EQ(RunsOf(volume.ExtentsOf("d\\f")), (Runs{{200, 2}, {102, 2}, {20, 4}}));
  EXPECT_FALSE(volume.IsClusterUsed(100));
  EXPECT_FALSE(volume.IsClusterUsed(10));
  EXPECT_TRUE(volume.IsClusterUsed(102));
  // The old place is free again and can take it back.
  ASSERT_EQ(RequestMove(volume, device, file, 0, 10, 8), 0u);
  // All eight clusters are back at 10-17 and merge into one run.
  EXPECT_EQ(RunsOf(volume.ExtentsOf("d\\f")), (Runs{{10, 8}}));
  EXPECT_EQ(volume.CheckConsistency(), "");
  // Three move requests were made in this test.
  EXPECT_EQ(volume.MoveRequests(), 3u);
}

TEST_F(MemoryVolumeMove, RunsWithoutClustersCannotMoveButTheirNeighboursCan) {
  volume.AddFile("sparse", {{70, 2}, {kNoClusters, 2}, {80, 2}}, kAttrArchive | kAttrSparse);
  const Handle sparse = OpenEntry(volume, "E:\\sparse");
  // VCN 1 for 2 covers VCN 1-2, and VCN 2 has no cluster, so the move is refused. VCN 4-5 lie at
  // 80-81 and move to 100-101, leaving the run without clusters in place.
  EXPECT_EQ(RequestMove(volume, device, sparse, 1, 100, 2), kErrorInvalidParameter);
  EXPECT_EQ(RequestMove(volume, device, sparse, 4, 100, 2), 0u);
  EXPECT_EQ(RunsOf(volume.ExtentsOf("sparse")), (Runs{{70, 2}, {kNoClusters, 2}, {100, 2}}));
}

TEST_F(MemoryVolumeMove, FoldersWithClustersMoveLikeFiles) {
  volume.AddFolder("dirs", kAttrDirectory, {{90, 1}});
  const Handle folder = OpenEntry(volume, "E:\\dirs", kFileFlagBackupSemantics);
  // A folder opens only with backup semantics; its one cluster at 90 moves to the free cluster 91
  // next to it.
  EXPECT_EQ(RequestMove(volume, device, folder, 0, 91, 1), 0u);
  EXPECT_EQ(RunsOf(volume.ExtentsOf("dirs")), (Runs{{91, 1}}));
}

TEST_F(MemoryVolumeMove, BadHandlesAndShortRequestsAreRefused) {
  // 999 as the file handle and the volume handle used as the file are both bad handles; a move
  // sent to a file handle instead of the volume is a bad parameter.
  EXPECT_EQ(RequestMove(volume, device, 999, 0, 100, 1), kErrorInvalidHandle);
  EXPECT_EQ(RequestMove(volume, device, device, 0, 100, 1), kErrorInvalidHandle);  // the volume is no file
  EXPECT_EQ(RequestMove(volume, file, file, 0, 100, 1), kErrorInvalidParameter);   // asked of a file handle
  const MoveFileData request{file, 0, 100, 1, 0};
  std::uint32_t returned = 0;
  // An input length of 16 instead of sizeof request is refused and leaves f's runs as they were.
  EXPECT_FALSE(volume.DeviceIoControl(device, kFsctlMoveFile, &request, 16, nullptr, 0, &returned));
  EXPECT_EQ(volume.LastError(), kErrorInvalidParameter);
  EXPECT_EQ(RunsOf(volume.ExtentsOf("d\\f")), (Runs{{10, 4}, {20, 4}}));
}

TEST_F(MemoryVolumeMove, ClustersTakenBehindTheEnginesBackRefuseTheMove) {
  // Another program allocates the target after the engine read the bitmap.
  volume.MarkUsed(100, 1);
  // The move reads the live bitmap: target 100-107 meets the newly used cluster 100 and is
  // refused, and the same move succeeds once that cluster is freed.
  EXPECT_EQ(RequestMove(volume, device, file, 0, 100, 8), kErrorAccessDenied);
  volume.MarkFree(100, 1);
  EXPECT_EQ(RequestMove(volume, device, file, 0, 100, 8), 0u);
}

TEST(MemoryVolumeGeometry, PlausibleFixedDiskHoldingTheVolume) {
  // 2^20 clusters of 8 sectors of 512 bytes.
  MemoryVolume volume(1u << 20, 512, 8);
  DiskGeometry geometry{};
  std::uint32_t returned = 0;
  const Handle device = OpenVolumeDevice(volume);
  ASSERT_TRUE(
      volume.DeviceIoControl(device, kIoctlDiskGetDriveGeometry, nullptr, 0, &geometry, sizeof geometry, &returned));
  EXPECT_EQ(returned, sizeof geometry);
  EXPECT_EQ(geometry.bytesPerSector, 512u);
  EXPECT_EQ(geometry.mediaType, 12);
  // The disk must hold at least 2^20 × 8 sectors; the product is widened to 64 bits before
  // multiplying.
  EXPECT_GE(static_cast<std::uint64_t>(geometry.cylinders) * geometry.tracksPerCylinder * geometry.sectorsPerTrack,
            (1ull << 20) * 8);
  // A 20-byte output buffer, smaller than the structure, fails with insufficient-buffer.
  EXPECT_FALSE(volume.DeviceIoControl(device, kIoctlDiskGetDriveGeometry, nullptr, 0, &geometry, 20, &returned));
  EXPECT_EQ(volume.LastError(), kErrorInsufficientBuffer);
}

}  // namespace
}  // namespace vornel::test
