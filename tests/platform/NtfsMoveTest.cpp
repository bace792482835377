// Moves on NTFS images, checked with the NTFS package's tools: the content ntfscat gives is
// unchanged, ntfsinfo shows the new runs, $Bitmap marks exactly the new clusters, ntfsfix -n is
// clean; refused moves write nothing; a stop at any write of a move loses nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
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

using Extent = std::pair<std::int64_t, std::int64_t>;

const std::vector<std::string> kFiles = {"frag.bin", "other.bin", "big.bin", "small.txt", "pagefile.sys"};

std::int64_t ClustersOf(const std::vector<NtfsRun>& runs) {
  std::int64_t n = 0;
  for (const NtfsRun& run : runs) n += run.length;
  return n;
}

class NtfsMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireNtfsTools();
    folder_ = MakeTempFolder("ntfs-move");
    image_ = std::make_unique<NtfsImage>(folder_, "volume.img", 8);
    image_->AddFile("small.txt", "resident");
    image_->AddFile("big.bin", BlockContent("big", 40000));
    image_->AddFile("frag.bin", BlockContent("frag", 8192));
    image_->AddFile("other.bin", BlockContent("other", 8192));
    for (int i = 0; i < 3; ++i) {
      image_->Grow("frag.bin", 8192);
      image_->Grow("other.bin", 8192);
    }
    image_->AddFile("pagefile.sys", BlockContent("page", 8192));
    image_->MakeFolder("packed", true);
    image_->AddFileWithLibrary("packed/z.bin", std::string(64 * 1024, 'z'));
    for (const std::string& file : kFiles) sums_[file] = Checksum(image_->ReadFile(file));
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::shared_ptr<ntfs::NtfsVolume> Mount() { return MountNtfsImage("N:", image_->Path()); }

  // The image as it was before a case: each case of a table starts from the same bytes.
  void Restore(const std::string& bytes) { std::ofstream(image_->Path(), std::ios::binary | std::ios::trunc) << bytes; }

  // One move on an open handle of the volume, pending until the handle closes; whether it was taken.
  static bool MoveOn(Handle device, const std::string& path, std::int64_t lcn, std::int64_t count) {
    const Handle file = Drives().CreateFile(path, kGenericRead, kFileShareRead, kOpenExisting, 0);
    MoveFileData request{file, 0, lcn, static_cast<std::uint32_t>(count), 0};
    const bool moved = Drives().DeviceIoControl(device, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr);
    Drives().CloseHandle(file);
    return moved;
  }

  // Another program's change as a writer that takes no lock makes it, with plain writes into the
  // image: the NTFS tools, which a volume in use keeps out with its record lock, make it on a copy
  // whose bytes then go over the image's. The copy holds what the image holds then, for reading.
  NtfsImage ChangeWithoutLock(const std::function<void(NtfsImage&)>& change) {
    const std::string copy = folder_ + "/changed.img";
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << HostFileBytes(image_->Path());
    NtfsImage changed = NtfsImage::Existing(copy);
    change(changed);
    std::ofstream(image_->Path(), std::ios::binary | std::ios::in | std::ios::out) << HostFileBytes(copy);
    return changed;
  }

  void ExpectContentUnchanged(const std::string& where) {
    for (const std::string& file : kFiles) EXPECT_EQ(Checksum(image_->ReadFile(file)), sums_[file]) << where << file;
  }

  std::string folder_;
  std::unique_ptr<NtfsImage> image_;
  std::map<std::string, std::uint64_t> sums_;
};

TEST_F(NtfsMoveTest, AFragmentedFileMovesWholeIntoFreeClustersInThreeBarriers) {
  const std::vector<NtfsRun> before = image_->RunsOf("frag.bin");
  ASSERT_GE(before.size(), 2u);
  const std::int64_t clusters = ClustersOf(before);
  std::uint64_t unownedBefore = 0;
  ASSERT_EQ(image_->OwnershipProblems(kFiles, &unownedBefore), "");
  auto volume = Mount();
  ASSERT_TRUE(volume);
  const std::int64_t target = FirstFreeRun(*volume, clusters, 1000);
  ASSERT_GT(target, 0);
  // Opened first: an open of the volume reads it again, which has a barrier of its own.
  const Handle device = Drives().CreateFile("\\\\.\\N:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  const Handle file = Drives().CreateFile("N:\\frag.bin", kGenericRead, kFileShareRead, kOpenExisting, 0);
  const std::uint64_t barriers = volume->Device().Barriers();
  MoveFileData request{file, 0, target, static_cast<std::uint32_t>(clusters), 0};
  ASSERT_TRUE(Drives().DeviceIoControl(device, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr));
  Drives().CloseHandle(file);
  Drives().CloseHandle(device);  // the pending moves are made when the volume is closed
  EXPECT_EQ(volume->Device().Barriers() - barriers, 3u);
  std::vector<Extent> extents;
  ASSERT_TRUE(Extents("N:\\frag.bin", &extents));
  EXPECT_EQ(extents, (std::vector<Extent>{{target, clusters}}));
  Drives().UnmountAll();
  volume.reset();

  EXPECT_EQ(image_->RunsOf("frag.bin"), (std::vector<NtfsRun>{{0, target, clusters}}));
  ExpectContentUnchanged("after the move: ");
  std::uint64_t unowned = 0;
  EXPECT_EQ(image_->OwnershipProblems(kFiles, &unowned), "");
  EXPECT_EQ(unowned, unownedBefore);  // the old clusters are free again
  std::string output;
  EXPECT_EQ(image_->Check(&output), 0) << output;
}

TEST_F(NtfsMoveTest, PartOfAFileMovesAndItsOtherRunsStay) {
  const std::vector<NtfsRun> before = image_->RunsOf("frag.bin");
  ASSERT_GE(before.size(), 3u);
  auto volume = Mount();
  const std::int64_t target = FirstFreeRun(*volume, before[1].length, 1000);
  ASSERT_EQ(RequestMove("N:\\frag.bin", before[1].vcn, target, static_cast<std::uint32_t>(before[1].length)), 0u);
  Drives().UnmountAll();
  volume.reset();
  std::vector<NtfsRun> expected = before;
  expected[1].lcn = target;
  EXPECT_EQ(image_->RunsOf("frag.bin"), expected);
  ExpectContentUnchanged("");
  EXPECT_EQ(image_->OwnershipProblems(kFiles), "");
}

TEST_F(NtfsMoveTest, RefusedMovesWriteNothing) {
  const std::vector<NtfsRun> other = image_->RunsOf("other.bin");
  struct Case {
    const char* what;
    std::string path;
    std::int64_t vcn, lcn;
    std::uint32_t count;
    std::uint32_t error;
  };
  const std::vector<Case> cases = {
      {"a target cluster in use", "N:\\frag.bin", 0, other[0].lcn, 1, kErrorAccessDenied},
      {"past the file's end", "N:\\frag.bin", 0, 1500, 100, kErrorInvalidParameter},
      {"past the volume's end", "N:\\frag.bin", 0, 2047, 2, kErrorInvalidParameter},
      {"resident data", "N:\\small.txt", 0, 1500, 1, kErrorInvalidParameter},
      {"pagefile.sys", "N:\\pagefile.sys", 0, 1500, 1, kErrorAccessDenied},
      {"a folder whose index lies all in its root", "N:\\packed", 0, 1500, 1, kErrorInvalidParameter},
  };
  const auto before = Checksum(HostFileBytes(image_->Path()));
  auto volume = Mount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RequestMove(c.path, c.vcn, c.lcn, c.count, c.path == "N:\\packed"), c.error);
  }
  EXPECT_EQ(volume->Device().SectorWrites(), 0u);
  Drives().UnmountAll();
  volume.reset();
  EXPECT_EQ(Checksum(HostFileBytes(image_->Path())), before);
}

// The moves of one open of the volume, made when it is closed; 0, or the first move's error.
std::uint32_t MoveInOneBatch(const std::vector<MoveFileData>& moves, const std::vector<std::string>& paths) {
  const Handle volume = Drives().CreateFile("\\\\.\\N:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  if (volume == kInvalidHandle) return 0xFFFFFFFF;
  std::uint32_t error = 0;
  for (std::size_t i = 0; i < moves.size() && error == 0; ++i) {
    MoveFileData request = moves[i];
    request.fileHandle = Drives().CreateFile(paths[i], kGenericRead, kFileShareRead, kOpenExisting, 0);
    if (!Drives().DeviceIoControl(volume, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr))
      error = Drives().LastError();
    Drives().CloseHandle(request.fileHandle);
  }
  Drives().CloseHandle(volume);
  return error;
}

// Every write of a batch stopped by a power cut, or failing: every file reads the same, no
// cluster is owned twice, and only clusters marked used but owned by nobody may remain.
TEST_F(NtfsMoveTest, AStopAtAnyWriteOfABatchLosesNothing) {
  const std::vector<NtfsRun> frag = image_->RunsOf("frag.bin");
  const std::vector<NtfsRun> other = image_->RunsOf("other.bin");
  const std::vector<NtfsRun> big = image_->RunsOf("big.bin");
  std::int64_t target = 0;
  std::int64_t roomForBig = 0;
  {
    auto volume = Mount();
    target = FirstFreeRun(*volume, ClustersOf(frag) + ClustersOf(other), 1000);
    roomForBig = FirstFreeRun(*volume, 3 * ClustersOf(big), target + ClustersOf(frag) + ClustersOf(other));
    Drives().UnmountAll();
  }
  ASSERT_GT(target, 0);
  ASSERT_GT(roomForBig, 0);
  ASSERT_LE(frag[0].length, big[0].length);
  struct Case {
    const char* name;
    std::vector<MoveFileData> moves;
    std::vector<std::string> paths;
  };
  const auto whole = [](std::int64_t lcn, std::int64_t count) {
    return MoveFileData{0, 0, lcn, static_cast<std::uint32_t>(count), 0};
  };
  const std::vector<Case> cases = {
      {"one file whole", {whole(target, ClustersOf(frag))}, {"N:\\frag.bin"}},
      {"two files in a batch, then part of a third into clusters the batch frees",
       {whole(target, ClustersOf(frag)), whole(target + ClustersOf(frag), ClustersOf(other)),
        whole(frag[0].lcn, frag[0].length)},
       {"N:\\frag.bin", "N:\\other.bin", "N:\\big.bin"}},
      {"one file moved three times in a batch, each time from where the last move put it",
       {whole(roomForBig, ClustersOf(big)), whole(roomForBig + ClustersOf(big), ClustersOf(big)),
        whole(roomForBig + 2 * ClustersOf(big), ClustersOf(big))},
       {"N:\\big.bin", "N:\\big.bin", "N:\\big.bin"}},
      {"one file moved, then again into clusters another file of the batch leaves",
       {whole(roomForBig, ClustersOf(big)), whole(target, ClustersOf(frag)), whole(frag[0].lcn, frag[0].length)},
       {"N:\\big.bin", "N:\\frag.bin", "N:\\big.bin"}},
  };
  const std::string original = HostFileBytes(image_->Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CutBatch batch{image_->Path(), original,
                         "N:", [&](ntfs::NtfsVolume& volume, const device::WriteFaults& faults) {
                           const std::uint32_t error = MoveInOneBatch(c.moves, c.paths);
                           if (faults.failAt == device::WriteFaults::kNever) {
                             EXPECT_EQ(error, 0u);
                             return;
                           }
                           // A failed write is reported when its batch is made: by a move that found
                           // the batch full, and always by the volume's record of the pass's first
                           // failure.
                           EXPECT_TRUE(error == 0 || error == kErrorWriteFault) << error;
                           std::string reason;
                           EXPECT_EQ(volume.FirstMoveFailure(&reason), MoveFailureKind::kSystem);
                           EXPECT_NE(reason.find("a write to the volume failed"), std::string::npos) << reason;
                         }};
    const std::uint64_t total = RunCutBatch(batch, {});
    ExpectContentUnchanged("after the moves: ");
    EXPECT_EQ(image_->OwnershipProblems(kFiles), "");
    EXPECT_EQ(image_->RunsOf("big.bin").front().lcn,
              c.paths.back() == "N:\\big.bin" ? c.moves.back().startingLcn : big.front().lcn);
    ASSERT_GE(total, 4u);
    std::cout << c.name << ": stopped at each of " << total << " block writes" << std::endl;
    CutAtEachWrite(batch, total, SpreadCutsFromTheStart(total, 300), [&](const std::string& where) {
      ExpectContentUnchanged(where);
      EXPECT_EQ(image_->OwnershipProblems(kFiles), "") << where;
    });
  }
}

// Another program that changes what a pending batch is to write has the batch dropped whole:
// nothing of it is written, its files stay where they were, and the failure is reported.
TEST_F(NtfsMoveTest, ABatchIsDroppedWholeWhenAnotherProgramChangedWhatItWrites) {
  struct Case {
    const char* name;
    std::function<void(NtfsImage&)> change;
    bool bitmapChanged;  // then nothing is written; else the copies are, into clusters left free
  };
  const std::vector<Case> cases = {
      {"the moved file grown", [](NtfsImage& image) { image.Grow("other.bin", 4096); }, true},
      {"a new file taking free clusters",
       [](NtfsImage& image) { image.AddFile("new.bin", BlockContent("new", 30000)); }, true},
      {"the moved file's size changed within its clusters",
       [](NtfsImage& image) { image.Truncate(image.InodeOf("other.bin"), 32000); }, false},
  };
  const std::string original = HostFileBytes(image_->Path());
  const std::vector<NtfsRun> frag = image_->RunsOf("frag.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(original);
    auto volume = Mount();
    ASSERT_TRUE(volume);
    const std::int64_t clusters = ClustersOf(frag);
    const std::int64_t target = FirstFreeRun(*volume, clusters + 2, 600);
    const Handle device = Drives().CreateFile("\\\\.\\N:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
    EXPECT_TRUE(MoveOn(device, "N:\\frag.bin", target, clusters));
    EXPECT_TRUE(MoveOn(device, "N:\\other.bin", target + clusters, 2));
    const std::uint64_t writesBefore = volume->Device().SectorWrites();
    const NtfsImage other = ChangeWithoutLock(c.change);
    const std::string changed = HostFileBytes(image_->Path());
    std::map<std::string, std::uint64_t> sums;
    for (const std::string& file : kFiles) sums[file] = Checksum(other.ReadFile(file));
    const std::string bitmap = other.Bitmap();
    Drives().CloseHandle(device);  // the batch would be made here
    if (c.bitmapChanged) {
      EXPECT_EQ(volume->Device().SectorWrites(), writesBefore);
    }
    std::string reason;
    EXPECT_NE(volume->FirstMoveFailure(&reason), MoveFailureKind::kNone);
    EXPECT_NE(reason.find("changed by another program"), std::string::npos) << reason;
    // Read again: the volume is as the other program left it.
    std::vector<Extent> extents;
    ASSERT_TRUE(Extents("N:\\frag.bin", &extents));
    EXPECT_EQ(extents, Coalesced(image_->RunsOf("frag.bin")));
    Drives().UnmountAll();
    volume.reset();
    if (c.bitmapChanged) {
      EXPECT_EQ(Checksum(HostFileBytes(image_->Path())), Checksum(changed));
    }
    EXPECT_EQ(image_->Bitmap(), bitmap);
    EXPECT_EQ(image_->RunsOf("frag.bin"), frag);
    for (const std::string& file : kFiles) EXPECT_EQ(Checksum(image_->ReadFile(file)), sums[file]) << file;
  }
}

// The volume keeps digests of the records, not their bytes: a record a move changes is read from
// the disk again and must be what was read before, and a record sharing a block with one the batch
// writes must still be on the disk as read when the block is written. Another program's change to
// either is found before a record is written.
TEST_F(NtfsMoveTest, ARecordAnotherProgramChangedSinceItWasReadIsNeverWrittenOver) {
  // other.bin's record shares its block of four records with frag.bin's: the block is written whole.
  ASSERT_EQ(image_->InodeOf("other.bin") / 4, image_->InodeOf("frag.bin") / 4);
  struct Case {
    const char* name;
    const char* moved;  // the file the move names
    bool changedFirst;  // the change comes before the move (else between the move and the batch)
  };
  const std::vector<Case> cases = {
      {"the moved file's own record, before the move", "N:\\other.bin", true},
      {"a neighbour in the moved record's block, before the batch", "N:\\frag.bin", false},
  };
  const std::string original = HostFileBytes(image_->Path());
  const std::vector<NtfsRun> frag = image_->RunsOf("frag.bin");
  const std::vector<NtfsRun> other = image_->RunsOf("other.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(original);
    auto volume = Mount();
    ASSERT_TRUE(volume);
    const Handle device = Drives().CreateFile("\\\\.\\N:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
    const Handle file = Drives().CreateFile(c.moved, kGenericRead, kFileShareRead, kOpenExisting, 0);
    const std::uint64_t writesBefore = volume->Device().SectorWrites();
    // Within its clusters: only the record changes, not $Bitmap.
    const auto change = [](NtfsImage& image) { image.Truncate(image.InodeOf("other.bin"), 30000); };
    std::uint64_t otherSum = 0;
    if (c.changedFirst) otherSum = Checksum(ChangeWithoutLock(change).ReadFile("other.bin"));
    MoveFileData request{file, 0, FirstFreeRun(*volume, 2, 1000), 2, 0};
    const bool moved = Drives().DeviceIoControl(device, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr);
    if (c.changedFirst) {
      EXPECT_FALSE(moved);
      EXPECT_EQ(Drives().LastError(), kErrorVolumeChanged);
    } else {
      EXPECT_TRUE(moved);
      otherSum = Checksum(ChangeWithoutLock(change).ReadFile("other.bin"));
    }
    Drives().CloseHandle(file);
    Drives().CloseHandle(device);  // a batch would be made here
    if (c.changedFirst) {
      EXPECT_EQ(volume->Device().SectorWrites(), writesBefore);
    }
    std::string reason;
    EXPECT_NE(volume->FirstMoveFailure(&reason), MoveFailureKind::kNone);
    EXPECT_NE(reason.find("changed"), std::string::npos) << reason;
    Drives().UnmountAll();
    volume.reset();
    EXPECT_EQ(image_->RunsOf("frag.bin"), frag);
    EXPECT_EQ(image_->RunsOf("other.bin"), other);
    EXPECT_EQ(Checksum(image_->ReadFile("other.bin")), otherSum);
    EXPECT_EQ(Checksum(image_->ReadFile("frag.bin")), sums_["frag.bin"]);
    std::string output;
    EXPECT_EQ(image_->Check(&output), 0) << output;
  }
}

// More moves than a batch holds: nothing is written until a move finds the batch full, which has
// it written first; the moves go on in the next batch.
TEST_F(NtfsMoveTest, MovesBeyondAFullBatchGoOnInTheNext) {
  std::uint64_t unownedBefore = 0;
  ASSERT_EQ(image_->OwnershipProblems(kFiles, &unownedBefore), "");
  auto volume = Mount();
  ASSERT_TRUE(volume);
  constexpr std::size_t kMoves = 600;  // more than a batch holds
  std::vector<std::int64_t> targets;
  for (std::int64_t c = 600; c < static_cast<std::int64_t>(volume->TotalClusters()) && targets.size() < kMoves; ++c) {
    if (!volume->ClusterInUse(static_cast<std::uint64_t>(c))) targets.push_back(c);
  }
  ASSERT_EQ(targets.size(), kMoves);
  const Handle device = Drives().CreateFile("\\\\.\\N:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  const Handle file = Drives().CreateFile("N:\\big.bin", kGenericRead, kFileShareRead, kOpenExisting, 0);
  std::size_t firstWritten = kMoves;  // the move before which something was first written
  for (std::size_t i = 0; i < kMoves; ++i) {
    MoveFileData request{file, 0, targets[i], 1, 0};  // the first cluster, each time somewhere else
    ASSERT_TRUE(Drives().DeviceIoControl(device, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr))
        << "move " << i << ": " << Drives().LastError();
    if (firstWritten == kMoves && volume->Device().SectorWrites() > 0) firstWritten = i;
  }
  Drives().CloseHandle(file);
  Drives().CloseHandle(device);
  EXPECT_GT(firstWritten, 0u);
  EXPECT_LT(firstWritten, kMoves);
  std::string reason;
  EXPECT_EQ(volume->FirstMoveFailure(&reason), MoveFailureKind::kNone) << reason;
  Drives().UnmountAll();
  volume.reset();
  EXPECT_EQ(image_->RunsOf("big.bin").front().lcn, targets.back());
  ExpectContentUnchanged("");
  std::uint64_t unowned = 0;
  EXPECT_EQ(image_->OwnershipProblems(kFiles, &unowned), "");
  EXPECT_EQ(unowned, unownedBefore);
}

// A batch whose second round finds a record changed by another program: the first round's move
// stays made, the second round's file stays where it was, and $Bitmap matches both exactly (no
// cluster owned but free, none left used for nothing).
TEST_F(NtfsMoveTest, AChangeFoundInALaterRoundKeepsTheRoundsBeforeIt) {
  image_->AddFile("later.bin", BlockContent("later", 8192));
  const std::vector<NtfsRun> frag = image_->RunsOf("frag.bin");
  const std::vector<NtfsRun> later = image_->RunsOf("later.bin");
  ASSERT_EQ(later.size(), 1u);
  ASSERT_LE(later[0].length, frag[0].length);
  // The records lie in different blocks, so that only the second round's check reads the change.
  ASSERT_NE(image_->InodeOf("later.bin") / 4, image_->InodeOf("frag.bin") / 4);
  std::vector<std::string> files = kFiles;
  files.push_back("later.bin");
  std::uint64_t unownedBefore = 0;
  ASSERT_EQ(image_->OwnershipProblems(files, &unownedBefore), "");
  auto volume = Mount();
  ASSERT_TRUE(volume);
  const std::int64_t clusters = ClustersOf(frag);
  const std::int64_t target = FirstFreeRun(*volume, clusters, 1000);
  const Handle device = Drives().CreateFile("\\\\.\\N:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  // later.bin into clusters frag.bin leaves: a second round.
  EXPECT_TRUE(MoveOn(device, "N:\\frag.bin", target, clusters));
  EXPECT_TRUE(MoveOn(device, "N:\\later.bin", frag[0].lcn, later[0].length));
  const NtfsImage other = ChangeWithoutLock([](NtfsImage& image) { image.Truncate(image.InodeOf("later.bin"), 5000); });
  const std::uint64_t laterSum = Checksum(other.ReadFile("later.bin"));
  Drives().CloseHandle(device);  // the batch is made here
  std::string reason;
  EXPECT_NE(volume->FirstMoveFailure(&reason), MoveFailureKind::kNone);
  EXPECT_NE(reason.find("MFT record " + std::to_string(image_->InodeOf("later.bin")) + " changed"), std::string::npos)
      << reason;
  Drives().UnmountAll();
  volume.reset();
  EXPECT_EQ(image_->RunsOf("frag.bin"), (std::vector<NtfsRun>{{0, target, clusters}}));
  EXPECT_EQ(image_->RunsOf("later.bin"), later);
  ExpectContentUnchanged("");
  EXPECT_EQ(Checksum(image_->ReadFile("later.bin")), laterSum);
  std::uint64_t unowned = 0;
  EXPECT_EQ(image_->OwnershipProblems(files, &unowned), "");
  EXPECT_EQ(unowned, unownedBefore);
}

// A batch whose write fails gives back the clusters it took: $Bitmap is as before the batch, and
// the reason is the system's, not another program's change.
TEST_F(NtfsMoveTest, AFailedBatchGivesBackTheClustersItTook) {
  const std::vector<NtfsRun> frag = image_->RunsOf("frag.bin");
  const std::int64_t clusters = ClustersOf(frag);
  const std::string original = HostFileBytes(image_->Path());
  const std::string bitmapBefore = image_->Bitmap();
  struct Case {
    int error;
    const char* text;
  };
  for (const Case& c : {Case{ENOSPC, "No space left on device"}, Case{EIO, "Input/output error"}}) {
    SCOPED_TRACE(c.text);
    Restore(original);
    auto volume = Mount();
    ASSERT_TRUE(volume);
    const std::int64_t target = FirstFreeRun(*volume, clusters, 1000);
    device::WriteFaults faults;
    faults.failAt = 2;  // the first write of the copy: $Bitmap's page with the targets comes first
    faults.error = c.error;
    volume->Device().SetFaults(faults);
    EXPECT_EQ(RequestMove("N:\\frag.bin", 0, target, static_cast<std::uint32_t>(clusters)), 0u);
    std::string reason;
    EXPECT_EQ(volume->FirstMoveFailure(&reason), MoveFailureKind::kSystem);
    EXPECT_NE(reason.find(c.text), std::string::npos) << reason;
    EXPECT_EQ(reason.find("another program"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("stay marked used"), std::string::npos) << reason;
    Drives().UnmountAll();
    volume.reset();
    EXPECT_EQ(image_->Bitmap(), bitmapBefore);
    EXPECT_EQ(image_->RunsOf("frag.bin"), frag);
    ExpectContentUnchanged("");
  }
}

// Another program that marks clusters used while a batch switches its files: the batch's last
// $Bitmap write, which frees the old clusters, is not made over that change. The files moved
// stay moved; their old clusters merely stay marked used.
TEST_F(NtfsMoveTest, ABitmapChangedBeforeTheBatchFreesTheOldClustersIsKept) {
  const std::vector<NtfsRun> frag = image_->RunsOf("frag.bin");
  const std::int64_t clusters = ClustersOf(frag);
  auto volume = Mount();
  ASSERT_TRUE(volume);
  const std::int64_t target = FirstFreeRun(*volume, clusters, 1000);
  const std::int64_t taken = FirstFreeRun(*volume, 1, target + clusters + 8);  // by the other program
  ASSERT_GT(taken, 0);
  const std::uint64_t takenByte = image_->BitmapByteOffset(static_cast<std::uint64_t>(taken));
  const Handle device = Drives().CreateFile("\\\\.\\N:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  const Handle file = Drives().CreateFile("N:\\frag.bin", kGenericRead, kFileShareRead, kOpenExisting, 0);
  MoveFileData request{file, 0, target, static_cast<std::uint32_t>(clusters), 0};
  ASSERT_TRUE(Drives().DeviceIoControl(device, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr));
  Drives().CloseHandle(file);
  // The batch's barriers: after its copies, after its records, after $Bitmap's last write.
  const std::uint64_t recordsWritten = volume->Device().Barriers() + 2;
  device::WriteFaults faults;
  faults.afterBarrier = [&](std::uint64_t barriers) {
    if (barriers == recordsWritten) image_->SetBitmapBitAt(takenByte, static_cast<std::uint64_t>(taken), true);
  };
  volume->Device().SetFaults(faults);
  Drives().CloseHandle(device);  // the batch is made here
  std::string reason;
  EXPECT_NE(volume->FirstMoveFailure(&reason), MoveFailureKind::kNone);
  EXPECT_NE(reason.find("changed by another program ($Bitmap changed)"), std::string::npos) << reason;
  volume->Device().SetFaults({});
  Drives().UnmountAll();
  volume.reset();
  const std::string bitmap = image_->Bitmap();
  EXPECT_TRUE((static_cast<std::uint8_t>(bitmap[taken / 8]) >> (taken % 8)) & 1) << "the other program's change";
  EXPECT_EQ(image_->RunsOf("frag.bin"), (std::vector<NtfsRun>{{0, target, clusters}}));
  ExpectContentUnchanged("");
  EXPECT_EQ(image_->OwnershipProblems(kFiles), "");
}

// A file with two names is one file: a move through either name is made, and both names report
// the runs the disk holds afterwards.
TEST_F(NtfsMoveTest, AFileWithTwoNamesMovesThroughEither) {
  image_->MakeFolder("links");
  image_->AddHardLink("frag.bin", "links/second name.bin");
  const std::vector<NtfsRun> frag = image_->RunsOf("frag.bin");
  ASSERT_GE(frag.size(), 3u);
  auto volume = Mount();
  ASSERT_TRUE(volume);
  const std::int64_t target = FirstFreeRun(*volume, frag[0].length + frag[1].length, 1000);
  // One run through each name, then once more through the first: each move is made when its
  // request closes the volume.
  ASSERT_EQ(RequestMove("N:\\frag.bin", frag[0].vcn, target, static_cast<std::uint32_t>(frag[0].length)), 0u);
  ASSERT_EQ(RequestMove("N:\\links\\second name.bin", frag[1].vcn, target + frag[0].length,
                        static_cast<std::uint32_t>(frag[1].length)),
            0u);
  const std::int64_t last = FirstFreeRun(*volume, frag[2].length, target + 64);
  ASSERT_EQ(RequestMove("N:\\frag.bin", frag[2].vcn, last, static_cast<std::uint32_t>(frag[2].length)), 0u);
  std::string reason;
  EXPECT_EQ(volume->FirstMoveFailure(&reason), MoveFailureKind::kNone) << reason;
  std::vector<Extent> first, second;
  ASSERT_TRUE(Extents("N:\\frag.bin", &first));
  ASSERT_TRUE(Extents("N:\\links\\second name.bin", &second));
  EXPECT_EQ(second, first);
  Drives().UnmountAll();
  volume.reset();
  EXPECT_EQ(Coalesced(image_->RunsOf("frag.bin")), first);
  EXPECT_EQ(image_->RunsOf("links/second name.bin"), image_->RunsOf("frag.bin"));
  EXPECT_EQ(image_->RunsOf("frag.bin")[0].lcn, target);
  ExpectContentUnchanged("");
  EXPECT_EQ(image_->OwnershipProblems(kFiles), "");
}

// Clusters of 512 bytes on an image written in 4,096-byte blocks: a copy to a target that does
// not start or end on a block rewrites the blocks at its ends whole, the other clusters in them
// unchanged, and a stop at any of its writes still loses nothing.
TEST(NtfsSmallClusterMoveTest, ACopyThatEndsInsideABlockKeepsTheBlocksOtherClusters) {
  RequireNtfsTools();
  const std::string folder = MakeTempFolder("ntfs-small-clusters");
  NtfsImage image(folder, "small.img", 8, 512);
  const std::vector<std::string> files = {"one.bin", "two.bin", "three.bin"};
  for (const std::string& file : files) image.AddFile(file, BlockContent(file, 3000));
  image.Grow("one.bin", 1500);
  std::map<std::string, std::uint64_t> sums;
  for (const std::string& file : files) sums[file] = Checksum(image.ReadFile(file));
  const std::vector<NtfsRun> before = image.RunsOf("one.bin");
  ASSERT_GE(before.size(), 2u);
  const std::int64_t clusters = ClustersOf(before);
  // A free run that starts three clusters into a block: both its ends lie inside blocks.
  std::int64_t target = -1;
  {
    const auto volume = MountNtfsImage("N:", image.Path());
    ASSERT_TRUE(volume);
    for (std::int64_t c = 2003; target < 0 && c + clusters < static_cast<std::int64_t>(volume->TotalClusters());
         c += 8) {
      bool free = true;
      for (std::int64_t i = 0; i < clusters && free; ++i)
        free = !volume->ClusterInUse(static_cast<std::uint64_t>(c + i));
      if (free) target = c;
    }
    Drives().UnmountAll();
  }
  ASSERT_GE(target, 0);
  const CutBatch batch{
      image.Path(), HostFileBytes(image.Path()), "N:", [&](ntfs::NtfsVolume&, const device::WriteFaults& faults) {
        const std::uint32_t error = RequestMove("N:\\one.bin", 0, target, static_cast<std::uint32_t>(clusters));
        if (Faultless(faults)) {
          EXPECT_EQ(error, 0u);
        }
      }};
  const std::uint64_t total = RunCutBatch(batch, {});
  EXPECT_EQ(image.RunsOf("one.bin"), (std::vector<NtfsRun>{{0, target, clusters}}));
  for (const std::string& file : files) EXPECT_EQ(Checksum(image.ReadFile(file)), sums[file]) << file;
  EXPECT_EQ(image.OwnershipProblems(files), "");
  std::string output;
  EXPECT_EQ(image.Check(&output), 0) << output;
  CutAtEachWrite(batch, total, SpreadCuts(total, 300), [&](const std::string& where) {
    for (const std::string& file : files) EXPECT_EQ(Checksum(image.ReadFile(file)), sums[file]) << where << file;
    EXPECT_EQ(image.OwnershipProblems(files), "") << where;
  });
}

}  // namespace
}  // namespace vornel::testing
