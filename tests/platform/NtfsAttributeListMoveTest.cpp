// Files whose runs no longer fit their base record: an attribute list spreads their $DATA over
// extension records, and a move stays inside one piece so that its switch is one record's write.
// The files are grown in turns through libntfs-3g (each gets some 300 runs and two pieces) and
// checked with the NTFS package's tools: their pieces (ntfsinfo), contents (ntfscat), ntfsfix -n
// and the ownership check, also over a stop at every write of a batch of such moves.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ntfs/NtfsVolume.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/platform/NtfsTestSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

constexpr int kFiles = 6;
constexpr int kAppends = 300;  // one cluster each: enough runs for an attribute list

std::string FileName(int f) { return "f" + std::to_string(f) + ".bin"; }
std::string VolumePath(int f) { return "E:\\" + FileName(f); }

// Each file's clusters as (VCN -> LCN), for runs that are compared cluster by cluster.
std::map<std::int64_t, std::int64_t> ClusterMap(const std::vector<NtfsRun>& runs) {
  std::map<std::int64_t, std::int64_t> map;
  for (const NtfsRun& run : runs)
    for (std::int64_t i = 0; i < run.length; ++i) map[run.vcn + i] = run.lcn < 0 ? -1 : run.lcn + i;
  return map;
}

class NtfsAttributeListMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireNtfsTools();
    folder_ = MakeTempFolder("ntfs-attribute-list-move");
    image_ = std::make_unique<NtfsImage>(folder_, "volume.img", 16);
    for (int f = 0; f < kFiles; ++f) {
      files_.push_back(FileName(f));
      image_->AddFileWithLibrary(files_.back(), "");
    }
    image_->AppendInTurnsWithLibrary(files_, kAppends, [](std::size_t file, int round) {
      return BlockContent("f" + std::to_string(file) + "r" + std::to_string(round), 4096);
    });
    for (const std::string& file : files_) contents_.push_back(image_->ReadFile(file));
    pieces_ = image_->DataPiecesOf(files_[1]);
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::shared_ptr<ntfs::NtfsVolume> Mount() { return MountNtfsImage("E:", image_->Path()); }

  // Every file's content and pieces as made, the volume sound and every cluster owned once.
  void ExpectIntact(const std::string& where) {
    for (int f = 0; f < kFiles; ++f) EXPECT_EQ(image_->ReadFile(files_[f]), contents_[f]) << where << files_[f];
    EXPECT_EQ(image_->DataPiecesOf(files_[1]), pieces_) << where;
    EXPECT_EQ(image_->OwnershipProblems(files_), "") << where;
  }

  std::string folder_;
  std::unique_ptr<NtfsImage> image_;
  std::vector<std::string> files_;
  std::vector<std::string> contents_;
  std::vector<NtfsPiece> pieces_;  // of files_[1]
};

TEST_F(NtfsAttributeListMoveTest, ARangeInsideEitherPieceMovesAndOnlyThatPiecesRecordChanges) {
  ASSERT_EQ(pieces_.size(), 2u) << "the fixture's file has no attribute list";
  ASSERT_NE(pieces_[0].mftRecord, pieces_[1].mftRecord);
  const NtfsPiece extension = pieces_[1];
  const std::vector<NtfsRun> before = image_->RunsOf(files_[1]);
  std::int64_t firstTarget = 0, secondTarget = 0;
  constexpr std::int64_t kCount = 40;
  const std::int64_t inBase = 10;
  const std::int64_t inExtension = extension.lowestVcn + 5;
  {
    auto volume = Mount();
    ASSERT_TRUE(volume);
    firstTarget = FirstFreeRun(*volume, kCount, 0);
    secondTarget = FirstFreeRun(*volume, kCount, firstTarget + kCount + 1);
    ASSERT_GT(secondTarget, 0);
    ASSERT_EQ(RequestMove(VolumePath(1), inExtension, secondTarget, kCount), 0u);
    ASSERT_EQ(RequestMove(VolumePath(1), inBase, firstTarget, kCount), 0u);
    // The retrieval pointers answer the new runs at once.
    Drives().UnmountAll();
  }
  std::map<std::int64_t, std::int64_t> expected = ClusterMap(before);
  for (std::int64_t i = 0; i < kCount; ++i) {
    expected[inBase + i] = firstTarget + i;
    expected[inExtension + i] = secondTarget + i;
  }
  EXPECT_EQ(ClusterMap(image_->RunsOf(files_[1])), expected);
  ExpectIntact("after the moves: ");
  std::string output;
  EXPECT_EQ(image_->Check(&output), 0) << output;
}

// Refused before anything is written, with the reason.
TEST_F(NtfsAttributeListMoveTest, RangesNotWithinOnePieceAreRefusedWithNothingWritten) {
  ASSERT_EQ(pieces_.size(), 2u);
  const std::int64_t split = pieces_[1].lowestVcn;
  const std::int64_t end = pieces_[1].highestVcn + 1;
  struct Case {
    const char* what;
    std::int64_t vcn;
    std::uint32_t count;
    std::string reason;
  };
  const Case cases[] = {
      {"across the two pieces", split - 10, 20, "the range to move spans two of \"f1.bin\"'s MFT records"},
      {"from the first piece past the file's end", split - 10, static_cast<std::uint32_t>(end - split + 20),
       "the clusters to move are not all clusters of \"f1.bin\""},
      {"from the last piece past the file's end", end - 5, 10,
       "the clusters to move are not all clusters of \"f1.bin\""},
  };
  for (const Case& c : cases) {
    auto volume = Mount();
    ASSERT_TRUE(volume);
    const std::int64_t target = FirstFreeRun(*volume, c.count, 0);
    ASSERT_GT(target, 0);
    EXPECT_EQ(RequestMove(VolumePath(1), c.vcn, target, c.count), kErrorInvalidParameter) << c.what;
    std::string reason;
    EXPECT_NE(volume->FirstMoveFailure(&reason), MoveFailureKind::kNone) << c.what;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    Drives().UnmountAll();
    EXPECT_EQ(volume->Device().SectorWrites(), 0u) << c.what;
  }
  ExpectIntact("after the refusals: ");
}

// Single clusters taken out of a long run each split it in three; the piece's record fills until a
// switch no longer fits it, which is refused rather than spilled into another record. The moves
// before it are made; the refused one changes nothing.
TEST_F(NtfsAttributeListMoveTest, ASwitchWhosePairsWouldNotFitItsRecordIsRefused) {
  // A long run at the end of the last piece.
  image_->AppendInTurnsWithLibrary({files_[1]}, 1, [](std::size_t, int) { return BlockContent("tail", 400 * 4096); });
  contents_[1] = image_->ReadFile(files_[1]);
  pieces_ = image_->DataPiecesOf(files_[1]);
  ASSERT_GE(pieces_.size(), 2u);
  const NtfsRun tail = image_->RunsOf(files_[1]).back();
  ASSERT_GE(tail.length, 400);
  ASSERT_GE(tail.vcn, pieces_.back().lowestVcn);
  {
    auto volume = Mount();
    ASSERT_TRUE(volume);
    const VolumeForMoves moves;
    std::uint32_t error = 0;
    std::int64_t target = 0;
    int moved = 0;
    // Every other cluster of the run, each to its own free cluster with a gap after it.
    for (std::int64_t vcn = tail.vcn + 1; vcn < tail.vcn + tail.length && error == 0; vcn += 2) {
      target = FirstFreeRun(*volume, 2, target + 2);
      ASSERT_GT(target, 0);
      error = moves.Move(VolumePath(1), vcn, target, 1);
      moved += error == 0;
    }
    ASSERT_EQ(error, kErrorAccessDenied) << "the record took every split";
    ASSERT_GT(moved, 0);
    std::string reason;
    volume->FirstMoveFailure(&reason);
    EXPECT_NE(reason.find("\"f1.bin\"'s new runs would not fit its MFT record"), std::string::npos) << reason;
    // Nothing is written until the batch is made.
    EXPECT_EQ(volume->Device().SectorWrites(), 0u);
  }
  Drives().UnmountAll();
  ExpectIntact("after the moves that fit: ");
  std::string output;
  EXPECT_EQ(image_->Check(&output), 0) << output;
}

// One batch in two rounds: ranges of both pieces of one file, a range of another file's extension
// piece, then a range of a third file into the clusters the first move left.
TEST_F(NtfsAttributeListMoveTest, AStopAtAnyWriteOfABatchOfTheirMovesLosesNothing) {
  ASSERT_EQ(pieces_.size(), 2u);
  const std::vector<NtfsPiece> second = image_->DataPiecesOf(files_[2]);
  ASSERT_EQ(second.size(), 2u);
  const std::vector<NtfsRun> runs = image_->RunsOf(files_[1]);
  constexpr std::int64_t kCount = 8;
  const std::int64_t inBase = 20;
  // Where the first move's clusters lie: single clusters, the third file's range goes to one.
  const std::int64_t leftBehind = ClusterMap(runs).at(inBase);
  std::int64_t firstTarget = 0, secondTarget = 0, thirdTarget = 0;
  {
    auto volume = Mount();
    ASSERT_TRUE(volume);
    firstTarget = FirstFreeRun(*volume, kCount, 0);
    secondTarget = FirstFreeRun(*volume, kCount, firstTarget + kCount + 1);
    thirdTarget = FirstFreeRun(*volume, kCount, secondTarget + kCount + 1);
    Drives().UnmountAll();
  }
  ASSERT_GT(thirdTarget, 0);
  const CutBatch batch{image_->Path(), HostFileBytes(image_->Path()),
                       "E:", [&](ntfs::NtfsVolume&, const device::WriteFaults&) {
                         const VolumeForMoves moves;  // the batch is made when it closes
                         EXPECT_EQ(moves.Move(VolumePath(1), inBase, firstTarget, kCount), 0u);
                         EXPECT_EQ(moves.Move(VolumePath(1), pieces_[1].lowestVcn + 3, secondTarget, kCount), 0u);
                         EXPECT_EQ(moves.Move(VolumePath(2), second[1].lowestVcn, thirdTarget, kCount), 0u);
                         EXPECT_EQ(moves.Move(VolumePath(3), 0, leftBehind, 1), 0u);
                       }};
  const std::uint64_t total = RunCutBatch(batch, {});
  EXPECT_EQ(ClusterMap(image_->RunsOf(files_[1])).at(inBase), firstTarget);
  EXPECT_EQ(ClusterMap(image_->RunsOf(files_[3])).at(0), leftBehind);
  ExpectIntact("after the moves: ");
  ASSERT_GE(total, 6u);
  ASSERT_LT(total, 300u);  // a stop at every write
  std::cout << "stopped at each of " << total << " block writes" << std::endl;
  CutAtEachWrite(batch, total, SpreadCutsFromTheStart(total, 300),
                 [&](const std::string& where) { ExpectIntact(where); });
}

}  // namespace
}  // namespace vornel::testing
