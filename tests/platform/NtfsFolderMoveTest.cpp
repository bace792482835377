// Folders moved on NTFS images: a folder's handle answers its index allocation's runs and moves
// them like a file's data. Checked with the NTFS package's tools: ntfsls -R lists the same names,
// ntfscat reads the same contents, ntfsinfo shows the new runs, ntfsfix -n is clean, no cluster is
// owned twice or owned but free; a stop at any write of a batch of folder moves loses nothing.
//
// The fixture's folders are made through the ntfs-3g FUSE mount, in turns, so that their index
// allocations are fragmented (the library's own calls and the package's tools place each folder's
// blocks together). ntfs-3g gives such folders an attribute list, moving the index root into an
// extension record; the index allocation stays whole in the base record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ntfs/NtfsVolume.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/platform/NtfsTestSupport.h"
#include "tests/support/NtfsFixture.h"
#include "tests/support/NtfsFuseMount.h"

namespace vornel::testing {
namespace {

using Extent = std::pair<std::int64_t, std::int64_t>;

// Two folders of long-named entries made in turns, with a file in the first grown meanwhile; the
// files and folders the checks read.
const std::vector<std::string> kFolders = {"one", "two"};
const std::vector<std::string> kChecked = {"one", "two", "one/grown.bin", "two/kept.bin"};
constexpr int kEntries = 40;

std::int64_t ClustersOf(const std::vector<NtfsRun>& runs) {
  std::int64_t n = 0;
  for (const NtfsRun& run : runs) n += run.length;
  return n;
}

class NtfsFolderMoveTest : public ::testing::Test {
 protected:
  // The fixture's image, made once for the suite; empty when no FUSE mount can be made here.
  static std::string& Template() {
    static std::string path;
    return path;
  }
  static std::string& NoTemplateWhy() {
    static std::string why;
    return why;
  }

  static void SetUpTestSuite() {
    if (!Template().empty() || !NoTemplateWhy().empty()) return;
    RequireNtfsTools();
    const std::string folder = MakeTempFolder("ntfs-folder-template");
    NtfsImage image(folder, "folders.img", 8);
    NtfsFuseMount mount(image.Path());
    if (!mount.Ready()) {
      NoTemplateWhy() = "no FUSE mount here: " + mount.Why();
      return;
    }
    for (const std::string& name : kFolders) ::mkdir((mount.Root() + "/" + name).c_str(), 0755);
    std::ofstream(mount.Root() + "/two/kept.bin", std::ios::binary) << BlockContent("kept", 10000);
    FillFoldersInTurns(mount.Root(), kFolders, kEntries, [&](int round) {
      if (round % 8 == 0)
        std::ofstream(mount.Root() + "/one/grown.bin", std::ios::binary | std::ios::app) << BlockContent("g", 4096);
    });
    if (!mount.Unmount()) {
      NoTemplateWhy() = "the FUSE mount did not end cleanly: " + mount.Why();
      return;
    }
    Template() = image.Path();
  }

  void SetUp() override {
    RequireNtfsTools();
    if (Template().empty()) GTEST_SKIP() << NoTemplateWhy();
    folder_ = MakeTempFolder("ntfs-folder-move");
    const std::string copy = folder_ + "/volume.img";
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << HostFileBytes(Template());
    image_ = std::make_unique<NtfsImage>(NtfsImage::Existing(copy));
    listing_ = image_->Listing();
    for (const std::string& path : kChecked) {
      if (path.find('.') != std::string::npos) sums_[path] = Checksum(image_->ReadFile(path));
    }
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::shared_ptr<ntfs::NtfsVolume> Mount() { return MountNtfsImage("N:", image_->Path()); }

  // Every name listed as before, every file reads as before, and the tools find no cluster owned
  // twice or owned but marked free.
  void ExpectNothingLost(const std::string& where) {
    EXPECT_EQ(image_->Listing(), listing_) << where;
    for (const auto& [path, sum] : sums_) EXPECT_EQ(Checksum(image_->ReadFile(path)), sum) << where << path;
    EXPECT_EQ(image_->OwnershipProblems(kChecked), "") << where;
  }

  std::string folder_;
  std::unique_ptr<NtfsImage> image_;
  std::string listing_;
  std::map<std::string, std::uint64_t> sums_;
};

// The moves of one open of the volume, made when it is closed; 0, or the first move's error.
struct Request {
  std::string path;
  bool folder;
  std::int64_t vcn, lcn, count;
};
std::uint32_t MoveInOneBatch(const std::vector<Request>& requests) {
  const Handle volume = Drives().CreateFile("\\\\.\\N:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  if (volume == kInvalidHandle) return 0xFFFFFFFF;
  std::uint32_t error = 0;
  for (const Request& r : requests) {
    const Handle file = Drives().CreateFile(r.path, kGenericRead, kFileShareRead, kOpenExisting,
                                            r.folder ? kFileFlagBackupSemantics : 0);
    MoveFileData move{file, r.vcn, r.lcn, static_cast<std::uint32_t>(r.count), 0};
    if (!Drives().DeviceIoControl(volume, kFsctlMoveFile, &move, sizeof move, nullptr, 0, nullptr))
      error = Drives().LastError();
    Drives().CloseHandle(file);
    if (error != 0) break;
  }
  Drives().CloseHandle(volume);
  return error;
}

TEST_F(NtfsFolderMoveTest, AFolderAnswersItsIndexAllocationAndMovesWhole) {
  std::map<std::string, std::vector<NtfsRun>> before;
  for (const std::string& name : kFolders) {
    before[name] = image_->IndexRunsOf(name);
    ASSERT_GE(before[name].size(), 3u) << name << ": the fixture's folders are fragmented";
  }
  ASSERT_EQ(image_->OwnershipProblems(kChecked), "");
  auto volume = Mount();
  ASSERT_TRUE(volume);
  ASSERT_EQ(volume->WriteRefusal(), "");
  std::vector<Request> requests;
  std::int64_t from = 1000;
  for (const std::string& name : kFolders) {
    std::vector<Extent> extents;
    ASSERT_TRUE(Extents("N:\\" + name, &extents, nullptr, true));
    EXPECT_EQ(extents, Coalesced(before[name])) << name;
    const std::int64_t clusters = ClustersOf(before[name]);
    const std::int64_t target = FirstFreeRun(*volume, clusters, from);
    ASSERT_GT(target, 0);
    requests.push_back({"N:\\" + name, true, 0, target, clusters});
    from = target + clusters;
  }
  ASSERT_EQ(MoveInOneBatch(requests), 0u);
  std::string reason;
  EXPECT_EQ(volume->FirstMoveFailure(&reason), MoveFailureKind::kNone) << reason;
  for (const Request& r : requests) {
    std::vector<Extent> extents;
    ASSERT_TRUE(Extents(r.path, &extents, nullptr, true));
    EXPECT_EQ(extents, (std::vector<Extent>{{r.lcn, r.count}})) << r.path;
  }
  Drives().UnmountAll();
  volume.reset();

  for (std::size_t i = 0; i < kFolders.size(); ++i)
    EXPECT_EQ(image_->IndexRunsOf(kFolders[i]), (std::vector<NtfsRun>{{0, requests[i].lcn, requests[i].count}}));
  ExpectNothingLost("");
  std::string output;
  EXPECT_EQ(image_->Check(&output), 0) << output;
  // The records agree again: the volume is mounted for writing, with its folders as moved.
  volume = Mount();
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->WriteRefusal(), "");
  EXPECT_TRUE(volume->MountedForWriting());
}

// Every write of a batch of folder moves stopped by a power cut, or failing: every name is listed
// and every file reads as before, and only clusters marked used but owned by nobody may remain.
TEST_F(NtfsFolderMoveTest, AStopAtAnyWriteOfABatchOfFolderMovesLosesNothing) {
  const std::vector<NtfsRun> one = image_->IndexRunsOf("one");
  const std::vector<NtfsRun> two = image_->IndexRunsOf("two");
  const std::vector<NtfsRun> grown = image_->RunsOf("one/grown.bin");
  ASSERT_FALSE(grown.empty());
  std::int64_t target = 0;
  {
    auto volume = Mount();
    ASSERT_TRUE(volume);
    target = FirstFreeRun(*volume, ClustersOf(one) + ClustersOf(two) + ClustersOf(grown), 1000);
    Drives().UnmountAll();
  }
  ASSERT_GT(target, 0);
  struct Case {
    const char* name;
    std::vector<Request> requests;
  };
  const std::vector<Case> cases = {
      {"two folders whole, then a file",
       {{"N:\\one", true, 0, target, ClustersOf(one)},
        {"N:\\two", true, 0, target + ClustersOf(one), ClustersOf(two)},
        {"N:\\one\\grown.bin", false, 0, target + ClustersOf(one) + ClustersOf(two), ClustersOf(grown)}}},
      {"a folder whole, then part of another into clusters the first leaves",
       {{"N:\\one", true, 0, target, ClustersOf(one)},
        {"N:\\two", true, two[0].vcn, one[0].lcn, std::min(one[0].length, two[0].length)}}},
  };
  const std::string original = HostFileBytes(image_->Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CutBatch batch{image_->Path(), original, "N:", [&](ntfs::NtfsVolume&, const device::WriteFaults& faults) {
                           const std::uint32_t error = MoveInOneBatch(c.requests);
                           if (Faultless(faults)) {
                             EXPECT_EQ(error, 0u);
                           }
                         }};
    const std::uint64_t total = RunCutBatch(batch, {});
    ExpectNothingLost("after the moves: ");
    EXPECT_EQ(image_->IndexRunsOf("one"), (std::vector<NtfsRun>{{0, target, ClustersOf(one)}}));
    ASSERT_GE(total, 4u);
    // Every cut below 300 writes, else 300 spread evenly.
    const std::vector<std::uint64_t> cuts = SpreadCuts(total, 300);
    std::cout << c.name << ": stopped at " << cuts.size() << " of " << total << " block writes" << std::endl;
    CutAtEachWrite(batch, total, cuts, [&](const std::string& where) { ExpectNothingLost(where); });
  }
}

}  // namespace
}  // namespace vornel::testing
