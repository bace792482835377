// The move primitives: one request per extent, the bitmap copy in step with the requests that
// succeeded, and every file intact when a move stops half way.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/defrag/MovePrimitives.h"
#include "engine/volume/IoctlLayouts.h"
#include "engine/volume/VolumeContext.h"
#include "platform/DriveTable.h"
#include "platform/memory/MemoryVolume.h"

namespace vornel {
namespace {

FileRecord RecordOf(const std::string& path, std::vector<Extent> extents, bool directory = false) {
  FileRecord record;
  record.Path = path;
  record.SetName(path.substr(path.rfind('\\') + 1));
  record.IsDirectory = directory;
  for (const Extent& e : extents) record.TotalClusters += e.Length;
  record.Extents = std::move(extents);
  return record;
}

// A memory volume of 1000 clusters behind a drive table of the test's own (not the library's, which
// other tests share; the table supplies the pauses a volume has none of), with its bitmap read.
class MoveOnMemoryVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(drives_.Mount("E:", shared_, &why)) << why;
    drives_.SetPacing(false);
    ASSERT_EQ(OpenVolume(drives_, "E:", context_), 1);
    ASSERT_EQ(ReadBitmap(drives_, context_), 1);
  }
  void TearDown() override { CloseVolume(drives_, context_); }

  void AddFile(const std::string& name, const std::vector<Extent>& extents) {
    volume_.AddFile(name, extents);
    ReadBitmap(drives_, context_);
  }
  // The engine's copy equals the volume's allocation, cluster for cluster.
  void ExpectBitmapMatchesVolume() {
    for (std::uint64_t c = 0; c < volume_.ClusterCount(); ++c)
      ASSERT_EQ(context_.Bitmap->IsUsed(c), volume_.IsClusterUsed(c)) << "cluster " << c;
  }
  std::vector<std::string> Moves() const {
    std::vector<std::string> moves;
    for (const std::string& call : volume_.Calls())
      if (call.rfind("move ", 0) == 0) moves.push_back(call);
    return moves;
  }

  std::shared_ptr<MemoryVolume> shared_ = std::make_shared<MemoryVolume>(1000);
  MemoryVolume& volume_ = *shared_;
  DriveTable drives_;
  VolumeContext context_;
};

TEST_F(MoveOnMemoryVolume, WholeFileOfOneExtentFreesOldClustersAndUsesNewOnes) {
  AddFile("a.bin", {{500, 8}});
  volume_.ClearCalls();
  EXPECT_EQ(MoveFileWhole(drives_, context_, RecordOf("E:\\a.bin", {{500, 8}}), 100), 1);
  EXPECT_EQ(Moves(), (std::vector<std::string>{"move a.bin 0 100 8 ok"}));
  EXPECT_EQ(volume_.ExtentsOf("a.bin").front().Lcn, 100u);
  EXPECT_FALSE(context_.Bitmap->IsUsed(500));
  EXPECT_TRUE(context_.Bitmap->IsUsed(107));
  ExpectBitmapMatchesVolume();
  EXPECT_EQ(volume_.CheckConsistency(), "");
  EXPECT_EQ(volume_.OpenHandleCount(), 1u);  // only the volume itself
}

TEST_F(MoveOnMemoryVolume, WholeFileMovesEachExtentWithItsVcnBehindTheLast) {
  AddFile("b.bin", {{300, 10}, {600, 20}, {900, 5}});
  volume_.ClearCalls();
  EXPECT_EQ(MoveFileWhole(drives_, context_, RecordOf("E:\\b.bin", {{300, 10}, {600, 20}, {900, 5}}), 100), 1);
  EXPECT_EQ(Moves(),
            (std::vector<std::string>{"move b.bin 0 100 10 ok", "move b.bin 10 110 20 ok", "move b.bin 30 130 5 ok"}));
  ExpectBitmapMatchesVolume();
  EXPECT_EQ(volume_.CheckConsistency(), "");
}

// A whole-file move that stops after its first extent is a failure, and the copy shows exactly
// the one request that went through.
TEST_F(MoveOnMemoryVolume, WholeFileWhoseSecondRequestFailsReportsFailureAndKeepsStep) {
  AddFile("b.bin", {{300, 10}, {600, 20}, {900, 5}});
  volume_.FailMovesAfter(1);
  EXPECT_EQ(MoveFileWhole(drives_, context_, RecordOf("E:\\b.bin", {{300, 10}, {600, 20}, {900, 5}}), 100), 0);
  const std::vector<Extent> now = volume_.ExtentsOf("b.bin");
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0].Lcn, 100u);
  EXPECT_EQ(now[1].Lcn, 600u);
  EXPECT_EQ(now[2].Lcn, 900u);
  ExpectBitmapMatchesVolume();
  EXPECT_EQ(volume_.CheckConsistency(), "");
  EXPECT_EQ(volume_.OpenHandleCount(), 1u);
}

TEST_F(MoveOnMemoryVolume, NothingChangesWhenTheFirstRequestFailsOrTheFileCannotBeOpened) {
  AddFile("a.bin", {{500, 8}});
  const FileRecord a = RecordOf("E:\\a.bin", {{500, 8}});
  volume_.FailMove("a.bin");
  EXPECT_EQ(MoveFileWhole(drives_, context_, a, 100), 0);
  EXPECT_EQ(MoveFileExtent(drives_, context_, a, 0, 100), 0);
  volume_.ClearFaults();
  volume_.FailOpen("a.bin");
  volume_.ClearCalls();
  EXPECT_EQ(MoveFileWhole(drives_, context_, a, 100), 0);
  EXPECT_EQ(MoveFileExtent(drives_, context_, a, 0, 100), 0);
  EXPECT_TRUE(Moves().empty());
  EXPECT_EQ(MoveFileWhole(drives_, context_, RecordOf("E:\\gone.bin", {{500, 8}}), 100), 0);
  EXPECT_EQ(volume_.ExtentsOf("a.bin").front().Lcn, 500u);
  ExpectBitmapMatchesVolume();
  EXPECT_EQ(volume_.OpenHandleCount(), 1u);
}

TEST_F(MoveOnMemoryVolume, ExtentMoveUsesTheSumOfTheLengthsBeforeItAsVcn) {
  AddFile("c.bin", {{300, 10}, {600, 20}, {900, 5}});
  volume_.ClearCalls();
  const FileRecord c = RecordOf("E:\\c.bin", {{300, 10}, {600, 20}, {900, 5}});
  EXPECT_EQ(MoveFileExtent(drives_, context_, c, 2, 50), 1);
  EXPECT_EQ(Moves(), (std::vector<std::string>{"move c.bin 30 50 5 ok"}));
  EXPECT_EQ(MoveFileExtent(drives_, context_, c, 3, 50), 0);  // no such extent
  ExpectBitmapMatchesVolume();
  EXPECT_EQ(volume_.CheckConsistency(), "");
}

// ---- What the requests look like, on a volume that only records them ----

class RecordingOps final : public VolumeOps {
 public:
  struct Open {
    std::string path;
    std::uint32_t access, share, disposition, flags;
  };
  std::vector<Open> opens;
  std::vector<MoveFileData> moves;
  std::size_t failFromMove = SIZE_MAX;  // index of the first move request to refuse
  int openHandles = 0;

  Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) override {
    opens.push_back({path, access, share, disposition, flags});
    ++openHandles;
    return 7;
  }
  bool CloseHandle(Handle) override {
    --openHandles;
    return true;
  }
  bool DeviceIoControl(Handle volume, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t*) override {
    EXPECT_EQ(volume, 3);
    EXPECT_EQ(code, kFsctlMoveFile);
    EXPECT_EQ(inSize, sizeof(MoveFileData));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outSize, 0u);
    MoveFileData request;
    std::memcpy(&request, in, sizeof request);
    moves.push_back(request);
    return moves.size() - 1 < failFromMove;
  }
  std::uint32_t LastError() const override { return 0; }
  bool GetDiskFreeSpace(const std::string&, DiskFreeSpace*) override { return false; }
  bool GetDiskFreeSpaceEx(const std::string&, DiskFreeSpaceEx*) override { return false; }
  bool GetFileInformationByHandle(Handle) override { return false; }
  FindHandle FindFirstFile(const std::string&, FindData*) override { return kInvalidFindHandle; }
  bool FindNextFile(FindHandle, FindData*) override { return false; }
  bool FindClose(FindHandle) override { return false; }
  bool PathIsDirectory(const std::string&) override { return false; }
  bool PathFileExists(const std::string&) override { return false; }
  LocalDate GetLocalTime() override { return {}; }
  void Sleep(std::uint32_t) override {}
};

struct ExpectedRequest {
  std::int64_t vcn, lcn;
  std::uint32_t count;
};

void ExpectRequests(const std::vector<MoveFileData>& actual, const std::vector<ExpectedRequest>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].fileHandle, 7) << i;
    EXPECT_EQ(actual[i].startingVcn, expected[i].vcn) << i;
    EXPECT_EQ(actual[i].startingLcn, expected[i].lcn) << i;
    EXPECT_EQ(actual[i].clusterCount, expected[i].count) << i;
  }
}

TEST(MoveRequests, FilesOpenForReadSharedForReadAndFoldersWithBackupSemantics) {
  struct Case {
    bool directory;
    std::uint32_t flags;
  } cases[] = {{false, 0}, {true, kFileFlagBackupSemantics}};
  for (const Case& c : cases) {
    RecordingOps ops;
    VolumeContext context;
    context.VolumeHandle = 3;
    const FileRecord record = RecordOf("E:\\x", {{10, 2}}, c.directory);
    EXPECT_EQ(MoveFileWhole(ops, context, record, 50), 1);
    EXPECT_EQ(MoveFileExtent(ops, context, record, 0, 60), 1);
    ASSERT_EQ(ops.opens.size(), 2u);
    for (const auto& open : ops.opens) {
      EXPECT_EQ(open.path, "E:\\x");
      EXPECT_EQ(open.access, kGenericRead);
      EXPECT_EQ(open.share, kFileShareRead);
      EXPECT_EQ(open.disposition, kOpenExisting);
      EXPECT_EQ(open.flags, c.flags);
    }
    EXPECT_EQ(ops.openHandles, 0);
  }
}

// A request carries a 32-bit count, so an extent of 2^32 clusters or more goes out in pieces that
// together move exactly the extent, each piece following the last on both sides.
TEST(MoveRequests, ExtentsOfTwoToTheThirtyTwoClustersOrMoreAreSplit) {
  constexpr std::uint64_t kMax = 0xFFFFFFFFull;
  const std::uint64_t huge = (1ull << 33) + 3;  // two full requests and a piece of 5
  RecordingOps ops;
  VolumeContext context;
  context.VolumeHandle = 3;
  const FileRecord record = RecordOf("E:\\big", {{100, 7}, {1ull << 40, huge}, {50, 4}});
  EXPECT_EQ(MoveFileWhole(ops, context, record, 1000), 1);
  const std::int64_t v1 = 7, t1 = 1007;
  ExpectRequests(ops.moves, {{0, 1000, 7},
                             {v1, t1, static_cast<std::uint32_t>(kMax)},
                             {v1 + static_cast<std::int64_t>(kMax), t1 + static_cast<std::int64_t>(kMax),
                              static_cast<std::uint32_t>(kMax)},
                             {v1 + 2 * static_cast<std::int64_t>(kMax), t1 + 2 * static_cast<std::int64_t>(kMax), 5},
                             {v1 + static_cast<std::int64_t>(huge), t1 + static_cast<std::int64_t>(huge), 4}});

  RecordingOps extentOps;
  EXPECT_EQ(MoveFileExtent(extentOps, context, record, 1, 2000), 1);
  ExpectRequests(
      extentOps.moves,
      {{v1, 2000, static_cast<std::uint32_t>(kMax)},
       {v1 + static_cast<std::int64_t>(kMax), 2000 + static_cast<std::int64_t>(kMax), static_cast<std::uint32_t>(kMax)},
       {v1 + 2 * static_cast<std::int64_t>(kMax), 2000 + 2 * static_cast<std::int64_t>(kMax), 5}});

  // A refused piece ends the move: no later piece or extent is asked for.
  RecordingOps failing;
  failing.failFromMove = 2;
  EXPECT_EQ(MoveFileWhole(failing, context, record, 1000), 0);
  EXPECT_EQ(failing.moves.size(), 3u);
  EXPECT_EQ(failing.openHandles, 0);
}

// The copy follows each piece that went through, so a split extent refused half way leaves the
// copy describing exactly the clusters that moved.
TEST(MoveRequests, BitmapCopyFollowsEachPieceThatWentThrough) {
  RecordingOps ops;
  ops.failFromMove = 1;
  VolumeContext context;
  context.VolumeHandle = 3;
  context.Bitmap = std::make_unique<VolumeBitmap>();
  std::vector<std::uint8_t> allFree(16, 0);
  context.Bitmap->Assign(allFree.data(), 128);
  // The extent starts far past the copy's end; only its target side lies inside it.
  const FileRecord record = RecordOf("E:\\big", {{1ull << 40, (1ull << 32) + 9}});
  EXPECT_EQ(MoveFileWhole(ops, context, record, 0), 0);
  for (std::uint64_t c = 0; c < 128; ++c) EXPECT_TRUE(context.Bitmap->IsUsed(c)) << c;
}

// A move whose new clusters overlap the file's own old ones (a file slid down by less than its
// length): freeing the old range before marking the new one leaves the overlap in use; marking
// and freeing cluster by cluster would leave it free for the next search to hand out again.
TEST(MoveRequests, BitmapCopyKeepsTheOverlapOfOldAndNewClustersInUse) {
  RecordingOps ops;
  VolumeContext context;
  context.VolumeHandle = 3;
  context.Bitmap = std::make_unique<VolumeBitmap>();
  std::vector<std::uint8_t> bits(16, 0);
  bits[1] = 0xFF;  // clusters 8..15: the file
  context.Bitmap->Assign(bits.data(), 128);
  EXPECT_EQ(MoveFileWhole(ops, context, RecordOf("E:\\slide", {{8, 8}}), 4), 1);
  for (std::uint64_t c = 0; c < 32; ++c) EXPECT_EQ(context.Bitmap->IsUsed(c), c >= 4 && c < 12) << c;
  std::uint64_t found = 0;
  ASSERT_TRUE(context.Bitmap->FindFreeRun(4, &found));
  EXPECT_EQ(found, 0u);
  ASSERT_TRUE(context.Bitmap->FindFreeRun(5, &found));
  EXPECT_EQ(found, 12u);
}

}  // namespace
}  // namespace vornel
