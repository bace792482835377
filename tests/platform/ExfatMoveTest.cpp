// Moves on exFAT images made through exfat-fuse: each kind of switch (a FAT entry, the entry set of
// a chained file, of a contiguous file kept contiguous, of a contiguous file that becomes chained)
// leaves contents identical through the mount, fsck.exfat clean and the volume marked clean; a
// file whose entry set crosses a sector boundary moves only where the chain switches; and a stop
// at any write of a batch leaves every file whole, the volume marked dirty and nothing worse than
// clusters marked used that no file owns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "engine/volume/IoctlLayouts.h"
#include "platform/exfat/ExfatLayout.h"
#include "platform/exfat/ExfatVolume.h"
#include "tests/support/ExfatFixture.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

constexpr std::uint32_t kCluster = 4096;

std::map<std::string, std::string> Sample() {
  return {{"Dossier/a.bin", BlockContent("a", 5 * kCluster)},
          {"Dossier/b.bin", BlockContent("b", 4 * kCluster + 10)},
          {"été.bin", BlockContent("e", 3 * kCluster)}};
}
const std::string kContiguous = "whole.bin";

// The sample written in turns, then one file written at once (contiguous); nothing if no mount.
std::string MakeSample(const std::string& folder, std::string* skip) {
  const std::string image = MakeExfatImage(folder, "moves.img", 8, kCluster);
  ExfatMount mount(image);
  if (!mount.Ready()) {
    *skip = mount.Why();
    return {};
  }
  EXPECT_TRUE(WriteInTurns(mount.Root(), Sample(), kCluster));
  std::ofstream(mount.Root() + "/" + kContiguous, std::ios::binary) << BlockContent("w", 4 * kCluster);
  EXPECT_TRUE(mount.Unmount());
  return image;
}

std::map<std::string, std::string> Expected() {
  auto files = Sample();
  files[kContiguous] = BlockContent("w", 4 * kCluster);
  return files;
}

std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "X:\\" + path;
}

// Every file of the sample as the reader finds it in the image now, straight from its clusters.
std::map<std::string, std::string> ContentsThroughReader(const std::string& image) {
  std::map<std::string, std::string> files;
  std::string why;
  const auto volume = exfat::ExfatVolume::Open(image, &why);
  EXPECT_NE(volume, nullptr) << why;
  if (!volume) return files;
  std::ifstream in(image, std::ios::binary);
  for (const auto& [path, content] : Expected()) {
    const exfat::NodeId id = volume->Lookup(WindowsPath(path));
    std::vector<std::uint32_t> clusters;
    if (id == exfat::kNoNode || !volume->Tree().Clusters(id, &clusters)) {
      files[path] = "(unreadable)";
      continue;
    }
    std::string bytes;
    for (const std::uint32_t c : clusters) {
      std::string cluster(kCluster, '\0');
      in.seekg(static_cast<std::streamoff>(volume->Shape().ClusterOffset(c)));
      in.read(cluster.data(), kCluster);
      bytes += cluster;
    }
    bytes.resize(volume->Tree().At(id).dataLength);
    files[path] = bytes;
  }
  return files;
}

bool BootMarkedDirty(const std::string& image) {
  std::ifstream in(image, std::ios::binary);
  std::uint8_t flags[2] = {};
  in.seekg(exfat::boot::kVolumeFlags);
  in.read(reinterpret_cast<char*>(flags), 2);
  return exfat::Load16(flags) & exfat::boot::kDirtyBit;
}

// After the volume was closed: marked clean, nothing for fsck.exfat to find, and every file whole
// through the reader and through exfat-fuse.
void ExpectWholeAndClean(const std::string& image) {
  EXPECT_FALSE(BootMarkedDirty(image));
  std::string output;
  EXPECT_EQ(FsckExfat(image, &output), 0) << output;
  EXPECT_EQ(ContentsThroughReader(image), Expected());
  ExfatMount mount(image);
  ASSERT_TRUE(mount.Ready()) << mount.Why();
  EXPECT_EQ(ReadTree(mount.Root()), Expected());
}

// The last `count` free clusters of the heap, in a row (numbered from the heap's start).
std::int64_t FreeRunAtTheEnd(const exfat::ExfatVolume& volume, std::uint32_t count) {
  std::uint32_t run = 0;
  for (std::uint32_t c = volume.Shape().clusterCount + 1; c >= 2; --c) {
    run = volume.Tree().InUse(c) ? 0 : run + 1;
    if (run == count) return c - 2;
  }
  return -1;
}

// The first free cluster of the heap as the volume sees it: one a pending move left, if any did.
std::int64_t FirstFreeCluster(const exfat::ExfatVolume& volume) {
  for (std::uint32_t c = 2; c < volume.Shape().clusterCount + 2; ++c) {
    if (!volume.Tree().InUse(c)) return c - 2;
  }
  return -1;
}

struct MoveRequest {
  std::string path;
  std::int64_t vcn;
  std::uint32_t count;         // 0: the whole file
  bool intoFirstFree = false;  // one cluster to the first free cluster, else the last free run
};

// Asks the volume for the move as the engine does, through the volume's handle; the target is the
// last free run big enough. Returns whether it was made; *reason on refusal.
bool Move(exfat::ExfatVolume& volume, Handle whole, const MoveRequest& request, std::string* reason = nullptr) {
  const Handle file = volume.CreateFile(WindowsPath(request.path), 0, 0, kOpenExisting, 0);
  EXPECT_NE(file, kInvalidHandle) << request.path;
  std::vector<std::uint32_t> clusters;
  volume.Tree().Clusters(volume.Lookup(WindowsPath(request.path)), &clusters);
  const std::uint32_t count = request.count ? request.count : static_cast<std::uint32_t>(clusters.size());
  MoveFileData data{};
  data.fileHandle = file;
  data.startingVcn = request.vcn;
  data.startingLcn = request.intoFirstFree ? FirstFreeCluster(volume) : FreeRunAtTheEnd(volume, count);
  data.clusterCount = count;
  const bool moved = volume.DeviceIoControl(whole, kFsctlMoveFile, &data, sizeof data, nullptr, 0, nullptr);
  if (!moved && reason) *reason = volume.LastMoveFailure().reason;
  volume.CloseHandle(file);
  return moved;
}

class ExfatMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireExfatTools();
    folder_ = MakeTempFolder("exfat-move");
    std::string skip;
    image_ = MakeSample(folder_, &skip);
    if (image_.empty()) GTEST_SKIP() << "no exFAT FUSE mount here: " << skip;
    std::ifstream in(image_, std::ios::binary);
    original_ = std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Restore() const { std::ofstream(image_, std::ios::binary | std::ios::trunc) << original_; }

  std::string folder_;
  std::string image_;
  std::string original_;
};

const MoveRequest kMoves[] = {
    {"Dossier/a.bin", 1, 2},  // a FAT entry switches
    {"Dossier/b.bin", 0, 1},  // the set of a chained file switches
    {"été.bin", 0, 0},        // a chained file moved whole
    {kContiguous, 0, 0},      // a contiguous file moved whole stays contiguous
};

TEST_F(ExfatMoveTest, EachKindOfSwitchKeepsContentsAndLeavesTheVolumeCleanAndUnmarked) {
  const MoveRequest cases[] = {kMoves[0], kMoves[1], kMoves[2], kMoves[3], {kContiguous, 1, 2}};
  for (const MoveRequest& request : cases) {
    SCOPED_TRACE(request.path + " from " + std::to_string(request.vcn));
    Restore();
    {
      std::string why;
      const auto volume = exfat::ExfatVolume::Open(image_, &why);
      ASSERT_NE(volume, nullptr) << why;
      const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
      std::vector<std::uint32_t> before;
      volume->Tree().Clusters(volume->Lookup(WindowsPath(request.path)), &before);
      std::string reason;
      ASSERT_TRUE(Move(*volume, whole, request, &reason)) << reason;
      volume->CloseHandle(whole);
      std::vector<std::uint32_t> after;
      volume->Tree().Clusters(volume->Lookup(WindowsPath(request.path)), &after);
      EXPECT_NE(after, before);
    }
    ExpectWholeAndClean(image_);
  }
}

// The 16th entry of a 512-byte sector is its last: a set whose file entry is there has its stream
// extension in the next sector.
TEST(ExfatSplitSetTest, AFileWhoseSetCrossesASectorMovesOnlyThroughItsChain) {
  RequireExfatTools();
  const std::string image = MakeExfatImage(MakeTempFolder("exfat-split"), "split.img", 8, kCluster);
  std::map<std::string, std::string> files;
  // Sets of three entries from the folder's start: the sixth file's entry is the sector's 16th.
  for (int i = 0; i < 8; ++i)
    files["split/f" + std::to_string(i) + ".bin"] = BlockContent("s" + std::to_string(i), 3 * kCluster);
  {
    ExfatMount mount(image);
    if (!mount.Ready()) GTEST_SKIP() << "no exFAT FUSE mount here: " << mount.Why();
    ASSERT_TRUE(WriteInTurns(mount.Root(), files, kCluster));
    ASSERT_TRUE(mount.Unmount());
  }
  std::string why;
  auto volume = exfat::ExfatVolume::Open(image, &why);
  ASSERT_NE(volume, nullptr) << why;
  std::string split;
  for (const auto& [path, content] : files) {
    if (volume->Tree().At(volume->Lookup(WindowsPath(path))).setSplit) split = path;
  }
  ASSERT_FALSE(split.empty()) << "the fixture holds a set across a sector boundary";
  const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
  std::string reason;
  EXPECT_FALSE(Move(*volume, whole, {split, 0, 1}, &reason));
  EXPECT_NE(reason.find("crosses a sector boundary"), std::string::npos) << reason;
  EXPECT_TRUE(Move(*volume, whole, {split, 1, 2}, &reason)) << reason;
  volume->CloseHandle(whole);
  volume.reset();
  std::string output;
  EXPECT_EQ(FsckExfat(image, &output), 0) << output;
  ExfatMount mount(image);
  ASSERT_TRUE(mount.Ready()) << mount.Why();
  EXPECT_EQ(ReadTree(mount.Root()), files);
}

// Later moves of a file and moves into clusters a pending move leaves, all in one batch: the same
// range moved twice (the second copy reads the first's targets), the set switched after a FAT
// entry of the same file, clusters two files left filled by others in a later round, and a
// contiguous file made chained and then moved again.
const MoveRequest kJoined[] = {
    {"Dossier/a.bin", 1, 2}, {"Dossier/a.bin", 0, 1}, {"Dossier/a.bin", 1, 2},   {"Dossier/b.bin", 2, 1, true},
    {kContiguous, 1, 2},     {"été.bin", 1, 1, true}, {kContiguous, 0, 1, true}, {"Dossier/b.bin", 0, 0},
};

TEST_F(ExfatMoveTest, LaterMovesOfAFileAndMovesIntoClustersItLeftJoinTheBatch) {
  Restore();
  std::string why;
  auto volume = exfat::ExfatVolume::Open(image_, &why);
  ASSERT_NE(volume, nullptr) << why;
  std::vector<std::uint32_t> leftByA;
  volume->Tree().Clusters(volume->Lookup(WindowsPath("Dossier/a.bin")), &leftByA);
  const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
  std::uint64_t barriers = 0;
  for (std::size_t i = 0; i < std::size(kJoined); ++i) {
    SCOPED_TRACE("move " + std::to_string(i));
    const MoveRequest& request = kJoined[i];
    if (i == 3) {
      // The first free cluster is one a.bin's first move left: this move must follow its switch.
      ASSERT_NE(std::find(leftByA.begin(), leftByA.end(), FirstFreeCluster(*volume) + 2), leftByA.end());
    }
    std::string reason;
    ASSERT_TRUE(Move(*volume, whole, request, &reason)) << reason;
    if (i == 0) barriers = volume->Device().Barriers();
    EXPECT_EQ(volume->Device().Barriers(), barriers) << "the move had the batch committed first";
  }
  EXPECT_GT(volume->Mover().PendingRounds(), 1u);
  volume->CloseHandle(whole);
  volume.reset();
  ExpectWholeAndClean(image_);
}

// Moves of one batch whose copies continue each other, sources and targets alike, as a pass
// packing neighbours makes them; targets are given from the contiguous file's first cluster.
struct ContinuedMove {
  std::int64_t vcn;
  std::uint32_t count;
  std::int64_t target;  // clusters after the file's first cluster
};
struct ContinuedCopies {
  const char* what;
  std::vector<ContinuedMove> moves;
};
const ContinuedCopies kContinued[] = {
    {"two halves of a file to one free run", {{0, 2, 8}, {2, 2, 10}}},
    // The second copy reads what the first writes: one request for both would overlap.
    {"a file moved on twice, each time just past where it was", {{0, 4, 4}, {0, 4, 8}}},
};

TEST_F(ExfatMoveTest, CopiesThatContinueEachOtherKeepContents) {
  for (const ContinuedCopies& c : kContinued) {
    SCOPED_TRACE(c.what);
    Restore();
    {
      std::string why;
      const auto volume = exfat::ExfatVolume::Open(image_, &why);
      ASSERT_NE(volume, nullptr) << why;
      const exfat::NodeId id = volume->Lookup(WindowsPath(kContiguous));
      std::vector<std::uint32_t> clusters;
      ASSERT_TRUE(volume->Tree().Clusters(id, &clusters));
      const std::int64_t first = clusters[0] - 2;
      for (std::uint32_t c = clusters[0] + 4; c < clusters[0] + 12; ++c) ASSERT_FALSE(volume->Tree().InUse(c));
      const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
      const Handle file = volume->CreateFile(WindowsPath(kContiguous), 0, 0, kOpenExisting, 0);
      std::uint64_t barriers = 0;
      for (const ContinuedMove& move : c.moves) {
        MoveFileData data{};
        data.fileHandle = file;
        data.startingVcn = move.vcn;
        data.startingLcn = first + move.target;
        data.clusterCount = move.count;
        ASSERT_TRUE(volume->DeviceIoControl(whole, kFsctlMoveFile, &data, sizeof data, nullptr, 0, nullptr))
            << volume->LastMoveFailure().reason;
        if (&move == &c.moves.front()) barriers = volume->Device().Barriers();
      }
      EXPECT_EQ(volume->Device().Barriers(), barriers) << "the moves were not one batch";
      EXPECT_EQ(volume->Mover().PendingRounds(), 1u);
      volume->CloseHandle(file);
      volume->CloseHandle(whole);
    }
    ExpectWholeAndClean(image_);
  }
}

TEST_F(ExfatMoveTest, AStopAtAnyWriteOfABatchLeavesEveryFileWhole) {
  const std::vector<std::vector<MoveRequest>> sequences = {{std::begin(kMoves), std::end(kMoves)},
                                                           {std::begin(kJoined), std::end(kJoined)}};
  for (std::size_t s = 0; s < sequences.size(); ++s) {
    SCOPED_TRACE(s == 0 ? "a move of each file" : "joined moves and later rounds");
    auto run = [&](const device::WriteFaults& faults) {
      std::string why;
      const auto volume = exfat::ExfatVolume::Open(image_, &why);
      EXPECT_NE(volume, nullptr) << why;
      if (!volume) return std::uint64_t{0};
      volume->Device().SetFaults(faults);
      const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
      for (const MoveRequest& request : sequences[s]) Move(*volume, whole, request);
      volume->CloseHandle(whole);
      const std::uint64_t writes = volume->Device().SectorWrites();
      return writes;
    };
    Restore();
    const std::uint64_t total = run({});
    ASSERT_GT(total, 8u);
    ASSERT_EQ(ContentsThroughReader(image_), Expected());
    // Every write below 300, else 300 spread evenly.
    const std::uint64_t step = total < 300 ? 1 : total / 300;
    for (std::uint64_t n = 1; n < total; n += step) {
      for (const bool powerCut : {true, false}) {
        SCOPED_TRACE((powerCut ? "power cut after " : "failed write ") + std::to_string(n) + " of " +
                     std::to_string(total));
        Restore();
        device::WriteFaults faults;
        (powerCut ? faults.stopAfter : faults.failAt) = n;
        run(faults);
        EXPECT_EQ(ContentsThroughReader(image_), Expected());
        // Only a failure of the very first write, the dirty mark itself, leaves the volume unmarked.
        EXPECT_EQ(BootMarkedDirty(image_), powerCut || n > 1) << "a pass cut short leaves the volume marked dirty";
        // What a stop may leave, clusters marked used that no file owns and the dirty mark, is not an
        // error to fsck.exfat -n (exfatprogs 1.2.0); anything else would be.
        std::string output;
        EXPECT_EQ(FsckExfat(image_, &output), 0) << output;
      }
    }
  }
}

}  // namespace
}  // namespace vornel::testing

namespace vornel::testing {
namespace {

// Another program changes a sector a pending batch will write: the batch is dropped before any of
// its writes, the volume is read again, and the image holds only that program's change (the dirty
// mark the batch set is cleared again when the volume is closed).
TEST_F(ExfatMoveTest, ABatchIsDroppedWholeWhenAnotherProgramChangedWhatItWrites) {
  Restore();
  std::string why;
  auto volume = exfat::ExfatVolume::Open(image_, &why);
  ASSERT_NE(volume, nullptr) << why;
  const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
  const MoveRequest request = kMoves[0];
  const std::int64_t target = FreeRunAtTheEnd(*volume, request.count);
  ASSERT_TRUE(Move(*volume, whole, request));
  // Another program takes the target's first cluster in the bitmap meanwhile.
  const std::uint64_t bitmapByte = volume->Tree().BitmapOffset() + static_cast<std::uint64_t>(target) / 8;
  std::string expected = original_;
  expected[bitmapByte] = static_cast<char>(expected[bitmapByte] | (1 << (target % 8)));
  {
    std::fstream file(image_, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(bitmapByte));
    file.put(expected[bitmapByte]);
  }
  volume->CloseHandle(whole);
  EXPECT_EQ(volume->LastMoveFailure().error, kErrorVolumeChanged) << volume->LastMoveFailure().reason;
  EXPECT_NE(volume->LastMoveFailure().reason.find("changed by another program"), std::string::npos);
  volume.reset();
  std::ifstream in(image_, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == expected) << "the batch wrote something";
  EXPECT_EQ(ContentsThroughReader(image_), Expected());
}

// Another program changes the bitmap before a move relies on it: a change to a cluster's bit
// refuses the move and writes nothing; bits past the last cluster mean nothing and are ignored.
struct BitmapChange {
  const char* what;
  bool pastTheLastCluster;  // else the move's first target cluster
  bool refused;
};
const BitmapChange kBitmapChanges[] = {
    {"the target's bit set", false, true},
    {"the bits past the last cluster set", true, false},
};

TEST_F(ExfatMoveTest, AMoveChecksTheBitmapAgainstTheDiskFirst) {
  for (const BitmapChange& c : kBitmapChanges) {
    SCOPED_TRACE(c.what);
    Restore();
    std::string why;
    auto volume = exfat::ExfatVolume::Open(image_, &why);
    ASSERT_NE(volume, nullptr) << why;
    const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
    const MoveRequest request = kMoves[0];
    const std::uint32_t clusters = volume->Shape().clusterCount;
    const std::int64_t target = FreeRunAtTheEnd(*volume, request.count);
    const std::uint64_t bit = c.pastTheLastCluster ? clusters : static_cast<std::uint64_t>(target);
    const std::uint64_t byte = volume->Tree().BitmapOffset() + bit / 8;
    std::string expected = original_;
    expected[byte] = static_cast<char>(expected[byte] | (c.pastTheLastCluster ? 0xff << (bit % 8) : 1 << (bit % 8)));
    {
      std::fstream file(image_, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(static_cast<std::streamoff>(byte));
      file.put(expected[byte]);
    }
    std::string reason;
    EXPECT_EQ(Move(*volume, whole, request, &reason), !c.refused) << reason;
    if (c.refused) {
      EXPECT_EQ(volume->LastMoveFailure().error, kErrorVolumeChanged);
      EXPECT_NE(reason.find("changed by another program"), std::string::npos) << reason;
    }
    volume->CloseHandle(whole);
    volume.reset();
    if (c.refused) {
      std::ifstream in(image_, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == expected) << "the move wrote something";
    }
    EXPECT_EQ(ContentsThroughReader(image_), Expected());
  }
}

}  // namespace
}  // namespace vornel::testing
