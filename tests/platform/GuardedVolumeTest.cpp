// The checks a system volume's moves pass through, driven through a stand-in of the system's calls:
// a memory volume that answers the retrieval and move codes as Windows does, plus the dirty query,
// and a move call that can lie about what it did. (The seek-penalty question is tested with the
// programs' disk kinds, tests/common/DiskKindTest.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/guarded/GuardLayouts.h"
#include "platform/guarded/GuardedVolume.h"
#include "platform/guarded/MoveVerification.h"
#include "platform/guarded/NeverMoved.h"
#include "platform/memory/MemoryVolume.h"
#include "tests/platform/MemoryVolumeRequests.h"

namespace vornel::test {
namespace {

// What the stand-in's move call does when asked to move.
enum class MoveCall { Honest, ReportsDoneWithoutMoving, MovesOnlyHalf, MovesOneClusterFurther };

class SystemStandIn final : public PerVolumeOps {
 public:
  explicit SystemStandIn(std::shared_ptr<MemoryVolume> volume) : volume_(std::move(volume)) {}

  std::optional<std::uint32_t> dirtyFlags = 0;  // nothing: the query fails
  MoveCall moveCall = MoveCall::Honest;
  int moveCalls = 0;

  Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) override {
    return volume_->CreateFile(path, access, share, disposition, flags);
  }
  bool CloseHandle(Handle handle) override { return volume_->CloseHandle(handle); }
  bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytesReturned) override {
    ownError_ = 0;
    if (code == kFsctlIsVolumeDirty) {
      if (!dirtyFlags) return Fail(1);  // ERROR_INVALID_FUNCTION, as Wine answers
      std::memcpy(out, &*dirtyFlags, sizeof *dirtyFlags);
      *bytesReturned = sizeof *dirtyFlags;
      return true;
    }
    if (code == kFsctlMoveFile) {
      ++moveCalls;
      MoveFileData move{};
      std::memcpy(&move, in, sizeof move);
      switch (moveCall) {
        case MoveCall::Honest:
          break;
        case MoveCall::ReportsDoneWithoutMoving:
          return true;
        case MoveCall::MovesOnlyHalf:
          move.clusterCount /= 2;
          break;
        case MoveCall::MovesOneClusterFurther:
          ++move.startingLcn;
          break;
      }
      if (!volume_->DeviceIoControl(handle, code, &move, sizeof move, out, outSize, bytesReturned)) return false;
      return true;
    }
    return volume_->DeviceIoControl(handle, code, in, inSize, out, outSize, bytesReturned);
  }
  std::uint32_t LastError() const override { return ownError_ ? ownError_ : volume_->LastError(); }
  bool GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) override {
    return volume_->GetDiskFreeSpace(root, out);
  }
  bool GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) override {
    return volume_->GetDiskFreeSpaceEx(root, out);
  }
  bool GetFileInformationByHandle(Handle handle) override { return volume_->GetFileInformationByHandle(handle); }
  FindHandle FindFirstFile(const std::string& pattern, FindData* out) override {
    return volume_->FindFirstFile(pattern, out);
  }
  bool FindNextFile(FindHandle find, FindData* out) override { return volume_->FindNextFile(find, out); }
  bool FindClose(FindHandle find) override { return volume_->FindClose(find); }
  bool PathIsDirectory(const std::string& path) override { return volume_->PathIsDirectory(path); }
  bool PathFileExists(const std::string& path) override { return volume_->PathFileExists(path); }

 private:
  bool Fail(std::uint32_t error) {
    ownError_ = error;
    return false;
  }
  std::shared_ptr<MemoryVolume> volume_;
  std::uint32_t ownError_ = 0;
};

class GuardedVolumeTest : public ::testing::Test {
 protected:
  GuardedVolumeTest()
      : memory_(std::make_shared<MemoryVolume>(1000)),
        system_(std::make_shared<SystemStandIn>(memory_)),
        guarded_("E:", system_, VolumeInformation{"SYSTEM", 1, "NTFS", kDriveFixed, 255}) {
    memory_->AddFile("data.bin", {Extent{100, 4}, Extent{300, 4}});
    memory_->AddFile("pagefile.sys", {Extent{500, 8}});
  }

  std::shared_ptr<MemoryVolume> memory_;
  std::shared_ptr<SystemStandIn> system_;
  GuardedVolume guarded_;
};

TEST_F(GuardedVolumeTest, AMoveCountsOnlyWhereTheFileNowLiesExactlyAtTheTarget) {
  struct Case {
    MoveCall call;
    std::uint32_t error;  // what the guarded move answers
    std::vector<Extent> extentsAfter;
  };
  const Case cases[] = {
      {MoveCall::Honest, 0, {Extent{100, 8}}},
      {MoveCall::ReportsDoneWithoutMoving, kErrorMoveNotAtTarget, {Extent{100, 4}, Extent{300, 4}}},
      {MoveCall::MovesOnlyHalf, kErrorMoveNotAtTarget, {Extent{100, 6}, Extent{302, 2}}},
      {MoveCall::MovesOneClusterFurther, kErrorMoveNotAtTarget, {Extent{100, 4}, Extent{105, 4}}},
  };
  for (const Case& c : cases) {
    memory_ = std::make_shared<MemoryVolume>(1000);
    memory_->AddFile("data.bin", {Extent{100, 4}, Extent{300, 4}});
    system_ = std::make_shared<SystemStandIn>(memory_);
    system_->moveCall = c.call;
    GuardedVolume guarded("E:", system_, VolumeInformation{});
    const Handle volume = OpenVolumeDevice(guarded);
    const Handle file = OpenEntry(guarded, "E:\\data.bin");
    ASSERT_NE(volume, kInvalidHandle);
    ASSERT_NE(file, kInvalidHandle);
    EXPECT_EQ(RequestMove(guarded, volume, file, 4, 104, 4), c.error) << static_cast<int>(c.call);
    const std::vector<Extent> after = memory_->ExtentsOf("data.bin");
    ASSERT_EQ(after.size(), c.extentsAfter.size()) << static_cast<int>(c.call);
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].Lcn, c.extentsAfter[i].Lcn) << static_cast<int>(c.call) << " extent " << i;
      EXPECT_EQ(after[i].Length, c.extentsAfter[i].Length) << static_cast<int>(c.call) << " extent " << i;
    }
    std::string reason;
    EXPECT_EQ(guarded.FirstMoveFailure(&reason) != MoveFailureKind::kNone, c.error != 0) << reason;
  }
}

TEST_F(GuardedVolumeTest, ADirtyVolumeOrOneThatCannotSayIsAnalysedButNeverChanged) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> flags;
    bool refused;
  };
  for (const Case& c :
       {Case{"clean", 0u, false}, Case{"dirty", kVolumeIsDirty, true}, Case{"no answer", std::nullopt, true}}) {
    system_->dirtyFlags = c.flags;
    system_->moveCalls = 0;
    const Handle volume = OpenVolumeDevice(guarded_);
    const Handle file = OpenEntry(guarded_, "E:\\data.bin");
    EXPECT_EQ(guarded_.WriteRefusal().empty(), !c.refused) << c.what;
    if (c.refused) {
      EXPECT_NE(guarded_.WriteRefusal().find("chkdsk E: /f"), std::string::npos) << guarded_.WriteRefusal();
      EXPECT_EQ(RequestMove(guarded_, volume, file, 4, 104, 4), kErrorWriteProtect) << c.what;
      EXPECT_EQ(system_->moveCalls, 0) << c.what;
    }
    EXPECT_EQ(RequestRetrieval(guarded_, file, 1024).extents.size(), 2u) << c.what;  // analysis still reads it
    guarded_.CloseHandle(file);
    guarded_.CloseHandle(volume);
    EXPECT_EQ(guarded_.CheckDirty(), c.refused) << c.what;
  }
}

TEST_F(GuardedVolumeTest, NeverMovedFilesCannotBeOpenedSoTheyCountAsUnmovable) {
  EXPECT_EQ(OpenEntry(guarded_, "E:\\pagefile.sys"), kInvalidHandle);
  EXPECT_EQ(guarded_.LastError(), kErrorAccessDenied);
  EXPECT_NE(OpenEntry(guarded_, "E:\\data.bin"), kInvalidHandle);
  EXPECT_EQ(guarded_.LastError(), kErrorSuccess);
}

TEST(NeverMoved, PagingFilesAndNtfsMetadataOnly) {
  struct Case {
    const char* path;
    bool never;
  };
  const Case cases[] = {
      {"C:\\pagefile.sys", true},
      {"C:\\PAGEFILE.SYS", true},
      {"C:\\hiberfil.sys", true},
      {"C:\\swapfile.sys", true},
      {"C:\\$MFT", true},
      {"C:\\$LogFile", true},
      {"C:\\$Extend", true},
      {"C:\\$Extend\\$UsnJrnl", true},
      {"C:\\$Recycle.Bin\\x.txt", false},
      {"C:\\$Recycle.Bin", false},
      {"C:\\Docs\\pagefile.sys", false},
      {"C:\\pagefile.sys.bak", false},
      {"C:\\Windows\\notepad.exe", false},
      {"C:\\", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNeverMoved(c.path), c.never) << c.path;
}

TEST(MoveVerification, RangeMustLieAtTheTargetInOrder) {
  const RetrievedRuns runs{
      0, {RetrievalExtent{4, 100}, RetrievalExtent{8, 104}, RetrievalExtent{10, kNoLcn}, RetrievalExtent{12, 200}}};
  struct Case {
    std::int64_t vcn, lcn;
    std::uint32_t count;
    bool at;
  };
  const Case cases[] = {
      {0, 100, 8, true},                                            // across two runs that continue each other
      {2, 102, 4, true},                                            // inside
      {4, 104, 4, true},  {0, 100, 9, false},                       // into the run without clusters
      {8, 0, 2, false},                                             // the run without clusters
      {10, 200, 2, true}, {8, 198, 4, false}, {12, 200, 1, false},  // past the file's end
      {3, 104, 2, false},                                           // shifted by one
  };
  for (const Case& c : cases)
    EXPECT_EQ(RangeLiesAt(runs, c.vcn, c.lcn, c.count), c.at) << c.vcn << " " << c.lcn << " " << c.count;
  EXPECT_FALSE(RangeLiesAt(RetrievedRuns{0, {RetrievalExtent{4, 100}, RetrievalExtent{2, 50}}}, 0, 100, 4 + 1));
}

}  // namespace
}  // namespace vornel::test
