// Compressed and encrypted files move as the clusters they are stored in: a compressed file's
// units keep their stored clusters together and their clusterless VCNs without clusters, an
// encrypted file's clusters are copied byte for byte. Checked with the NTFS package's tools
// (ntfscat decompresses; an encrypted file's clusters are read from the image), and over a stop at
// every write of the moves.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ntfs/NtfsVolume.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/platform/NtfsTestSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

constexpr std::int64_t kUnit = 16;  // clusters of a compression unit with 4,096-byte clusters
constexpr std::size_t kUnitBytes = kUnit * 4096;

std::int64_t StoredClusters(const std::vector<NtfsRun>& runs) {
  std::int64_t n = 0;
  for (const NtfsRun& run : runs) n += run.lcn >= 0 ? run.length : 0;
  return n;
}

const std::vector<std::string> kFiles = {"packed/mixed.bin", "secret.bin", "other.bin"};

class NtfsRawMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireNtfsTools();
    folder_ = MakeTempFolder("ntfs-raw-move");
    image_ = std::make_unique<NtfsImage>(folder_, "volume.img", 8);
    image_->MakeFolder("packed", true);
    // Units stored in fewer clusters than they hold, with clusterless VCNs after them, and units
    // stored whole (data that does not compress).
    image_->AddFileWithLibrary("packed/mixed.bin", std::string(kUnitBytes, 'z') + IncompressibleContent(kUnitBytes, 1) +
                                                       std::string(kUnitBytes, 'y') +
                                                       IncompressibleContent(kUnitBytes, 2));
    image_->AddFile("secret.bin", BlockContent("secret", 8192));
    image_->AddFile("other.bin", BlockContent("other", 8192));
    image_->Grow("secret.bin", 8192);  // after other.bin: two runs
    image_->MarkEncrypted("secret.bin");
    mixed_ = image_->ReadFile("packed/mixed.bin");
    secret_ = image_->StoredBytes("secret.bin");
    other_ = image_->ReadFile("other.bin");
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::shared_ptr<ntfs::NtfsVolume> Mount() { return MountNtfsImage("E:", image_->Path()); }

  void ExpectIntact(const std::string& where) {
    EXPECT_EQ(image_->ReadFile("packed/mixed.bin"), mixed_) << where;
    EXPECT_EQ(image_->StoredBytes("secret.bin"), secret_) << where;
    EXPECT_EQ(image_->ReadFile("other.bin"), other_) << where;
    EXPECT_EQ(image_->OwnershipProblems(kFiles), "") << where;
  }

  std::string folder_;
  std::unique_ptr<NtfsImage> image_;
  std::string mixed_, secret_, other_;
};

TEST_F(NtfsRawMoveTest, ACompressedFileMovesItsStoredClustersTogetherAndKeepsItsClusterlessVcns) {
  const std::vector<NtfsRun> before = image_->RunsOf("packed/mixed.bin");
  const std::int64_t stored = StoredClusters(before);
  ASSERT_LT(stored, 4 * kUnit) << "the compressible units were not compressed";
  ASSERT_EQ(before.back().vcn + before.back().length, 4 * kUnit);
  auto volume = Mount();
  ASSERT_TRUE(volume);
  const std::int64_t target = FirstFreeRun(*volume, stored, 1000);
  ASSERT_GT(target, 0);

  // Ranges that would part a unit's stored clusters, or hold none, are refused with nothing written.
  const std::int64_t wholeUnit = kUnit;  // the second unit, stored whole
  EXPECT_EQ(RequestMove("E:\\packed\\mixed.bin", wholeUnit + 1, target, kUnit - 1), kErrorInvalidParameter);
  EXPECT_EQ(RequestMove("E:\\packed\\mixed.bin", wholeUnit, target, kUnit / 2), kErrorInvalidParameter);
  EXPECT_EQ(RequestMove("E:\\packed\\mixed.bin", kUnit - 1, target, 1), kErrorInvalidParameter);
  EXPECT_EQ(volume->Device().SectorWrites(), 0u);

  ASSERT_EQ(RequestMove("E:\\packed\\mixed.bin", 0, target, 4 * kUnit), 0u);
  Drives().UnmountAll();
  volume.reset();

  // The stored clusters one after the other from the target on, every clusterless VCN still so.
  std::vector<NtfsRun> expected;
  std::int64_t next = target;
  for (NtfsRun run : before) {
    if (run.lcn >= 0) {
      run.lcn = next;
      next += run.length;
    }
    expected.push_back(run);
  }
  EXPECT_EQ(Coalesced(image_->RunsOf("packed/mixed.bin")), Coalesced(expected));
  ExpectIntact("after the move: ");
  std::string output;
  EXPECT_EQ(image_->Check(&output), 0) << output;
}

TEST_F(NtfsRawMoveTest, AnEncryptedFileMovesByteForByte) {
  const std::vector<NtfsRun> before = image_->RunsOf("secret.bin");
  ASSERT_EQ(before.size(), 2u);
  const std::int64_t clusters = StoredClusters(before);
  auto volume = Mount();
  ASSERT_TRUE(volume);
  const std::int64_t target = FirstFreeRun(*volume, clusters, 1000);
  ASSERT_EQ(RequestMove("E:\\secret.bin", 0, target, static_cast<std::uint32_t>(clusters)), 0u);
  Drives().UnmountAll();
  volume.reset();
  EXPECT_EQ(image_->RunsOf("secret.bin"), (std::vector<NtfsRun>{{0, target, clusters}}));
  ExpectIntact("after the move: ");
  std::string output;
  EXPECT_EQ(image_->Check(&output), 0) << output;
}

// One batch in three rounds: the compressed file whole, the encrypted file into clusters it
// left, then one of the compressed file's units (16 VCNs, one stored cluster) into clusters the
// encrypted file left.
TEST_F(NtfsRawMoveTest, AStopAtAnyWriteOfABatchOfTheirMovesLosesNothing) {
  const std::vector<NtfsRun> mixed = image_->RunsOf("packed/mixed.bin");
  const std::vector<NtfsRun> secret = image_->RunsOf("secret.bin");
  const std::int64_t mixedStored = StoredClusters(mixed);
  const std::int64_t secretClusters = StoredClusters(secret);
  // The first two units' stored clusters lie together, room for the encrypted file once left.
  ASSERT_GE(mixed.size(), 3u);
  ASSERT_EQ(mixed[2].vcn, kUnit);
  ASSERT_EQ(mixed[2].lcn, mixed[0].lcn + mixed[0].length);
  ASSERT_LE(secretClusters, mixed[0].length + mixed[2].length);
  std::int64_t target = 0;
  {
    auto volume = Mount();
    target = FirstFreeRun(*volume, mixedStored, 1000);
    Drives().UnmountAll();
  }
  ASSERT_GT(target, 0);
  const CutBatch batch{
      image_->Path(), HostFileBytes(image_->Path()), "E:", [&](ntfs::NtfsVolume&, const device::WriteFaults&) {
        const VolumeForMoves moves;  // the batch is made when it closes
        EXPECT_EQ(moves.Move("E:\\packed\\mixed.bin", 0, target, 4 * kUnit), 0u);
        EXPECT_EQ(moves.Move("E:\\secret.bin", 0, mixed[0].lcn, static_cast<std::uint32_t>(secretClusters)), 0u);
        EXPECT_EQ(moves.Move("E:\\packed\\mixed.bin", 2 * kUnit, secret[0].lcn, kUnit), 0u);
      }};
  const std::uint64_t total = RunCutBatch(batch, {});
  ASSERT_EQ(image_->RunsOf("secret.bin").front().lcn, mixed[0].lcn);
  bool unitMoved = false;
  for (const NtfsRun& r : image_->RunsOf("packed/mixed.bin")) unitMoved |= r.vcn == 2 * kUnit && r.lcn == secret[0].lcn;
  ASSERT_TRUE(unitMoved);
  ExpectIntact("after the moves: ");
  ASSERT_GE(total, 6u);
  ASSERT_LT(total, 300u);  // a stop at every write
  std::cout << "stopped at each of " << total << " block writes" << std::endl;
  CutAtEachWrite(batch, total, SpreadCutsFromTheStart(total, 300),
                 [&](const std::string& where) { ExpectIntact(where); });
}

}  // namespace
}  // namespace vornel::testing
