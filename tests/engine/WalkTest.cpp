// Directory walks and extent retrieval against a memory volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "engine/volume/ExtentRetrieval.h"
#include "engine/volume/FileWalk.h"
#include "platform/memory/MemoryVolume.h"
#include "tests/engine/AnalysisVolumeBuilder.h"
#include "tests/support/EngineFixture.h"

namespace vornel::test {
namespace {

// Passes every call on and keeps count of what is open, and of the retrieval buffer sizes asked.
class CountingOps final : public VolumeOps {
 public:
  // Wraps the inner ops and forwards every call, adding only bookkeeping.
  explicit CountingOps(VolumeOps& inner) : inner_(inner) {}

  // The output buffer size of each retrieval-pointers request, in call order.
  std::vector<std::uint32_t> retrievalSizes;
  // Raised only for a valid handle and lowered on every close. A walk that leaves it at 0 closed
  // each file it opened.
  int openFiles = 0;
  // The most files open at once during a run.
  int maxOpenFiles = 0;
  // Raised only for a listing that opened, and lowered on every FindClose.
  int openListings = 0;

  Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) override {
    const Handle handle = inner_.CreateFile(path, access, share, disposition, flags);
    // The maximum is taken after the increment, so a single open file records 1.
    if (handle != kInvalidHandle) maxOpenFiles = std::max(maxOpenFiles, ++openFiles);
    return handle;
  }
  bool CloseHandle(Handle handle) override {
    --openFiles;
    return inner_.CloseHandle(handle);
  }
  bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytesReturned) override {
    // Only retrieval requests are logged. Other control codes pass through untouched.
    if (code == kFsctlGetRetrievalPointers) retrievalSizes.push_back(outSize);
    return inner_.DeviceIoControl(handle, code, in, inSize, out, outSize, bytesReturned);
  }
  std::uint32_t LastError() const override { return inner_.LastError(); }
  bool GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) override {
    return inner_.GetDiskFreeSpace(root, out);
  }
  bool GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) override {
    return inner_.GetDiskFreeSpaceEx(root, out);
  }
  bool GetFileInformationByHandle(Handle handle) override { return inner_.GetFileInformationByHandle(handle); }
  FindHandle FindFirstFile(const std::string& pattern, FindData* out) override {
    const FindHandle find = inner_.FindFirstFile(pattern, out);
    if (find != kInvalidFindHandle) ++openListings;
    return find;
  }
  bool FindNextFile(FindHandle find, FindData* out) override { return inner_.FindNextFile(find, out); }
  bool FindClose(FindHandle find) override {
    --openListings;
    return inner_.FindClose(find);
  }
  bool PathIsDirectory(const std::string& path) override { return inner_.PathIsDirectory(path); }
  bool PathFileExists(const std::string& path) override { return inner_.PathFileExists(path); }
  LocalDate GetLocalTime() override { return inner_.GetLocalTime(); }
  void Sleep(std::uint32_t milliseconds) override { inner_.Sleep(milliseconds); }

 private:
  // A reference: the fixture's engine ops must outlive this wrapper.
  VolumeOps& inner_;
};

// Keeps every record, as the analysis visitor would, and lets a test act on each.
class Collector final : public RecordVisitor {
 public:
  // Records go into this context's ScannedList, the same one the walk writes indices and ordinals
  // for.
  explicit Collector(VolumeContext& context) : context_(context) {}
  std::function<void(const FileRecord&)> onVisit;

  // The record is stored first, and onVisit receives the stored copy. A hook thus sees the record
  // as kept. Every record is accepted with 1, and the handle is unused.
  int Visit(FileRecord& record, Handle) override {
    context_.ScannedList.push_back(record);
    if (onVisit) onVisit(context_.ScannedList.back());
    return 1;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const FileRecord& record : context_.ScannedList) paths.push_back(record.Path);
    return paths;
  }

 private:
  VolumeContext& context_;
};

// Members initialize in declaration order. ops wraps the engine's ops after the base fixture
// exists, and collector binds to context, which is declared before it. BitmapSize is set to E:'s
// 4096 clusters so extent checks have an end to test against.
class WalkTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    volume = MountMemory("E:", 4096);
    context.BitmapSize = volume->ClusterCount();
  }
  // Builds a fresh WalkContext for each call from the counting ops, the context, the stop flag and
  // the chosen stop check.
  WalkContext Walk(StopCheck check = StopCheck::LoopStopFlag) { return WalkContext{ops, context, stop, check}; }
  void WalkFrom(const std::string& folder, StopCheck check = StopCheck::LoopStopFlag) {
    // The start folder takes directory index 0, so folders found later get 1, 2 and so on.
    context.DirectoryList.push_back(folder);
    RecordWalk(Walk(check), folder, collector);
  }
  FileRecord SingleFile(const std::string& path) {
    RecordSingleFile(Walk(), path, collector);
    // A single file must yield exactly one record. A default record is returned rather than
    // reading from an empty list.
    EXPECT_EQ(context.ScannedList.size(), 1u);
    return context.ScannedList.empty() ? FileRecord{} : context.ScannedList.back();
  }

  std::shared_ptr<MemoryVolume> volume;
  CountingOps ops{engine().ops};
  VolumeContext context;
  std::atomic<std::int32_t> stop{0};
  Collector collector{context};
};

TEST_F(WalkTest, FolderRecordComesBeforeItsContentsWithTheIndexOfItsFolder) {
  VolumeBuilder build(*volume);
  build.File("D\\a.txt", {1});
  build.File("D\\b.bin", {2, 3, 4});
  build.File("D\\s\\c.txt", {1});

  WalkFrom("E:\\D\\");

  EXPECT_EQ(collector.Paths(),
            (std::vector<std::string>{"E:\\D\\a.txt", "E:\\D\\b.bin", "E:\\D\\s", "E:\\D\\s\\c.txt"}));
  EXPECT_EQ(context.DirectoryList, (std::vector<std::string>{"E:\\D\\", "E:\\D\\s\\"}));
  const auto& records = context.ScannedList;
  EXPECT_EQ(records[3].DirIndex, 1u);
  EXPECT_EQ(records[2].DirIndex, 0u);
  EXPECT_EQ(records[3].Name(), "c.txt");
  EXPECT_EQ(records[3].Ordinal, 3u);
  EXPECT_TRUE(records[2].IsDirectory);
  EXPECT_EQ(records[1].Extents.size(), 3u);
  EXPECT_EQ(records[1].TotalClusters, 9u);
  EXPECT_EQ(records[0].Size, volume->BytesPerCluster());
  EXPECT_TRUE(records[0].IsArchive);
  EXPECT_TRUE(records[0].Movable);
  EXPECT_EQ(ops.maxOpenFiles, 1);
  EXPECT_EQ(ops.openFiles, 0);
  EXPECT_EQ(ops.openListings, 0);
}

TEST_F(WalkTest, FileThatCannotBeReadIsRecordedUnreadableAndExcluded) {
  // The faults are a failed open, a failed information query, and access denied on retrieval.
  const std::vector<std::function<void(MemoryVolume&)>> faults = {
      [](MemoryVolume& v) { v.FailOpen("x.bin"); },
      [](MemoryVolume& v) { v.FailGetFileInformation("x.bin"); },
      [](MemoryVolume& v) { v.FailRetrieval("x.bin", kErrorAccessDenied); },
  };
  for (std::size_t i = 0; i < faults.size(); ++i) {
    SCOPED_TRACE(i);
    context.ScannedList.clear();
    volume->ClearFaults();
    // Faults are cleared between rounds, and x.bin is created only once.
    if (!volume->Exists("x.bin")) VolumeBuilder(*volume).File("x.bin", {2, 2});
    faults[i](*volume);
    const FileRecord record = SingleFile("E:\\x.bin");
    EXPECT_EQ(record.Path, "E:\\x.bin");
    EXPECT_TRUE(record.Unreadable);
    EXPECT_TRUE(record.Excluded);
    EXPECT_FALSE(record.Movable);
    EXPECT_EQ(record.TotalClusters, 0u);
    EXPECT_TRUE(record.Extents.empty());
    EXPECT_EQ(volume->OpenHandleCount(), 0u);
  }
}

// Runs are 2 clusters long with one-cluster gaps from cluster 10, so none join. The buffer grows
// in 16-byte units from 21 to 43, 87 and 175, each twice the last plus one. The last run starts at
// 10 + 3 * 99 = 307, and 100 runs of 2 give 200 clusters.
TEST_F(WalkTest, ManyExtentsTakeSeveralGrowingRetrievalRounds) {
  std::vector<Extent> runs;
  for (std::uint64_t i = 0; i < 100; ++i) runs.push_back(Extent{10 + 3 * i, 2});
  volume->AddFile("many.bin", runs);

  const FileRecord record = SingleFile("E:\\many.bin");

  EXPECT_EQ(ops.retrievalSizes, (std::vector<std::uint32_t>{21 * 16, 43 * 16, 87 * 16, 175 * 16}));
  ASSERT_EQ(record.Extents.size(), 100u);
  EXPECT_EQ(record.Extents[99].Lcn, 10u + 3 * 99);
  EXPECT_EQ(record.TotalClusters, 200u);
  EXPECT_FALSE(record.Excluded);
  EXPECT_EQ(volume->OpenHandleCount(), 0u);
}

// With end 4096: a run at 4095 is inside. One starting at 4096 is outside, and 4086 for 20
// clusters reaches past the end. A run without clusters also excludes the file. The run read
// before it is kept as an extent, yet TotalClusters is 0. IsSparse matches Excluded in every case.
TEST_F(WalkTest, RunsNotWhollyInsideTheVolumeExcludeTheFile) {
  struct Case {
    std::vector<Extent> runs;
    bool excluded;
    std::size_t extentsKept;
  };
  const std::uint64_t end = volume->ClusterCount();
  const std::vector<Case> cases = {
      {{{end - 1, 1}}, false, 1},                       // the last cluster is inside
      {{{end, 1}}, true, 0},                            // starts one past the end
      {{{end - 10, 20}}, true, 0},                      // reaches past the end
      {{{10, 2}, {kNoClusters, 3}, {20, 1}}, true, 1},  // a run without clusters
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    context.ScannedList.clear();
    const std::string name = "case" + std::to_string(i);
    volume->AddFile(name, cases[i].runs);
    const FileRecord record = SingleFile("E:\\" + name);
    EXPECT_EQ(record.Excluded, cases[i].excluded);
    EXPECT_EQ(record.IsSparse, cases[i].excluded);
    EXPECT_FALSE(record.Unreadable);
    EXPECT_EQ(record.Extents.size(), cases[i].extentsKept);
    EXPECT_EQ(record.TotalClusters, cases[i].excluded ? 0u : 1u);
    EXPECT_EQ(volume->OpenHandleCount(), 0u);
  }
}

// Each run gives its first cluster and the cluster one past its end: 100 to 108, then 300 to 304.
// A missing file or a failing retrieval returns 0, and neither leaves a handle open.
TEST_F(WalkTest, ExtentBoundsListFirstAndOnePastLastCluster) {
  volume->AddFile("two.bin", {{100, 8}, {300, 4}});
  std::vector<std::uint64_t> bounds;
  EXPECT_EQ(ReadExtentBounds(ops, "E:\\two.bin", bounds), 1);
  EXPECT_EQ(bounds, (std::vector<std::uint64_t>{100, 108, 300, 304}));
  EXPECT_EQ(ReadExtentBounds(ops, "E:\\missing.bin", bounds), 0);
  volume->FailRetrieval("two.bin", kErrorAccessDenied);
  EXPECT_EQ(ReadExtentBounds(ops, "E:\\two.bin", bounds), 0);
  EXPECT_EQ(volume->OpenHandleCount(), 0u);
}

// The visitor raises the stop flag on the chosen record. With LoopStopFlag, the walk ends before
// the next entry, even in parent folders, so neither A\z nor B is visited. Stopping on folder sub
// keeps it from being entered. With Never, the flag is ignored and the whole tree is walked.
TEST_F(WalkTest, StopEndsTheWalkAtTheNextEntryAlsoInParentFolders) {
  VolumeBuilder build(*volume);
  build.File("A\\s1");
  build.File("A\\sub\\t1");
  build.File("A\\sub\\t2");
  build.File("A\\z");
  build.File("B\\b1");
  struct Case {
    std::string stopAt;
    StopCheck check;
    std::vector<std::string> visited;
  };
  const std::vector<Case> cases = {
      {"E:\\A\\sub\\t1", StopCheck::LoopStopFlag, {"E:\\A", "E:\\A\\s1", "E:\\A\\sub", "E:\\A\\sub\\t1"}},
      {"E:\\A\\sub", StopCheck::LoopStopFlag, {"E:\\A", "E:\\A\\s1", "E:\\A\\sub"}},
      {"E:\\A\\sub\\t1",
       StopCheck::Never,
       {"E:\\A", "E:\\A\\s1", "E:\\A\\sub", "E:\\A\\sub\\t1", "E:\\A\\sub\\t2", "E:\\A\\z", "E:\\B", "E:\\B\\b1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopAt);
    context.ScannedList.clear();
    context.DirectoryList.clear();
    // The previous case left the flag at 1.
    stop = 0;
    collector.onVisit = [&](const FileRecord& record) {
      if (record.Path == c.stopAt) stop = 1;
    };
    WalkFrom("E:\\", c.check);
    EXPECT_EQ(collector.Paths(), c.visited);
    EXPECT_EQ(ops.openListings, 0);
    EXPECT_EQ(volume->OpenHandleCount(), 0u);
  }
}

// J has the directory and reparse-point attributes. It is recorded, unmovable, but not entered and
// not added to DirectoryList. CountWalk counts only plain.txt, while CountAllEntries counts J and
// plain.txt, but not J's contents.
TEST_F(WalkTest, ReparsePointFolderIsRecordedButNotEntered) {
  volume->AddFolder("J", kAttrDirectory | kAttrReparsePoint);
  VolumeBuilder build(*volume);
  build.File("J\\inner.txt");
  build.File("plain.txt");

  WalkFrom("E:\\");
  EXPECT_EQ(collector.Paths(), (std::vector<std::string>{"E:\\J", "E:\\plain.txt"}));
  EXPECT_EQ(context.DirectoryList, std::vector<std::string>{"E:\\"});
  EXPECT_TRUE(context.ScannedList[0].IsReparsePoint);
  EXPECT_FALSE(context.ScannedList[0].Movable);

  std::uint32_t files = 0;
  CountWalk(engine(), "E:\\", files);
  EXPECT_EQ(files, 1u);
  std::uint32_t entries = 0;
  CountAllEntries(engine().ops, "E:\\", entries);
  EXPECT_EQ(entries, 2u);
}

// A folder that cannot be listed yields no records, and a count of 0.
TEST_F(WalkTest, FolderThatCannotBeListedContributesNothing) {
  WalkFrom("E:\\missing\\");
  EXPECT_TRUE(context.ScannedList.empty());
  std::uint32_t count = 0;
  CountAllEntries(engine().ops, "E:\\missing\\", count);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace vornel::test
