// Volumes that may be analysed but never changed, and the first move failure a volume keeps:
// a volume with any damaged chain refuses every move (and never offers a cluster a broken chain
// reaches), an image that cannot be written is opened for reading, and the end of a pass can say
// why its moves failed and whether the system or the layout was the cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/memory/MemoryVolume.h"
#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

std::string Refusal(const char* volume) {
  char text[1024] = "unchanged";
  if (!VornelDrive_WriteRefusal(volume, text, sizeof text)) return std::string("none") + text;
  return text;
}

std::pair<int, std::string> FirstFailure(const char* volume) {
  char text[1024] = "unchanged";
  const int kind = VornelDrive_FirstMoveFailure(volume, text, sizeof text);
  return {kind, text};
}

// Whether the volume's bitmap marks cluster lcn (numbered from the first data cluster) used.
bool BitmapSaysUsed(const std::string& letter, std::uint64_t lcn) {
  const Handle volume = Drives().CreateFile("\\\\.\\" + letter, kGenericRead, 3, kOpenExisting, 0);
  std::vector<std::uint8_t> out(16 + (1u << 20));
  const StartingLcnInput in{0};
  std::uint32_t returned = 0;
  const bool ok = Drives().DeviceIoControl(volume, kFsctlGetVolumeBitmap, &in, sizeof in, out.data(),
                                           static_cast<std::uint32_t>(out.size()), &returned);
  Drives().CloseHandle(volume);
  EXPECT_TRUE(ok);
  return (out[16 + lcn / 8] >> (lcn % 8)) & 1;
}

class FatWriteRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireFatTools();
    Drives().UnmountAll();
    folder_ = MakeTempFolder("fat-refusal");
    image_ = std::make_unique<FatImage>(folder_, "volume.img", kFat16);
    FillSampleVolume(*image_);
    big_ = image_->ChainOf("big fragmented.bin");
    report_ = image_->ChainOf("Documents/Reports 2024/fragmented report.bin");
  }
  void TearDown() override { Drives().UnmountAll(); }

  // A cluster far behind every file, free on the sound volume.
  std::int64_t FreeTarget() const { return static_cast<std::int64_t>(kFat16.sizeKiB) - 100; }

  std::string folder_;
  std::unique_ptr<FatImage> image_;
  std::vector<std::uint32_t> big_, report_;
};

TEST_F(FatWriteRefusalTest, AVolumeWithAnyDamageIsAnalysedButEveryMoveIsRefused) {
  ASSERT_GE(big_.size(), 6u);
  ASSERT_FALSE(report_.empty());
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* reason;         // part of the refusal
    std::uint32_t freeInChain;  // FAT cluster the FAT marks free although a chain reaches it, or 0
  };
  const Case cases[] = {
      {"a free cluster inside a chain", [&](const std::string& p) { SetFatEntry(p, big_[2], 0); },
       "\\big fragmented.bin: its cluster chain meets a free cluster", big_[2]},
      {"a cross-linked chain", [&](const std::string& p) { SetFatEntry(p, big_.back(), report_[0]); },
       "shares clusters with", 0},
      {"a loop", [&](const std::string& p) { SetFatEntry(p, big_.back(), big_[0]); }, "its cluster chain loops", 0},
      {"a chain leaving the volume", [&](const std::string& p) { SetFatEntry(p, big_[0], 0xFFF0); },
       "leads outside the volume", 0},
      {"a chain shorter than its file", [&](const std::string& p) { SetFatEntry(p, big_[big_.size() - 2], 0xFFFF); },
       "ends before its size", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FatImage copy = image_->CopyTo(folder_ + "/damaged.img");
    c.damage(copy.Path());
    const std::string bytes = HostFileBytes(copy.Path());
    auto volume = MountImage("E:", copy.Path());
    ASSERT_NE(volume, nullptr);
    const std::string refusal = Refusal("E:");
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("run fsck.fat"), std::string::npos) << refusal;
    // Analysis still works: the healthy files are listed with their clusters.
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    EXPECT_TRUE(Extents("E:\\README.TXT", &extents));
    // The healthy file may not move, not even into a cluster free by every account.
    EXPECT_EQ(RequestMove("E:\\README.TXT", 0, FreeTarget(), 1), kErrorWriteProtect);
    const auto [kind, reason] = FirstFailure("E:");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(reason, refusal);
    if (c.freeInChain != 0) {
      EXPECT_TRUE(BitmapSaysUsed("E:", c.freeInChain - 2));
    }
    volume.reset();
    ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
    EXPECT_TRUE(HostFileBytes(copy.Path()) == bytes) << "the damaged volume was written";
  }
}

// A volume a system left marked in use (not unmounted cleanly) is analysed only, as a dirty NTFS
// volume is, until fsck.fat has checked it.
TEST_F(FatWriteRefusalTest, AVolumeMarkedDirtyIsAnalysedOnlyUntilFsckHasRun) {
  const auto setByte = [](const std::string& path, std::streamoff at, char value) {
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out).seekp(at).put(value);
  };
  struct Case {
    const char* name;
    FatImageOptions options;
    std::function<void(const std::string&)> mark;
  };
  const Case cases[] = {
      {"FAT16, clean-shutdown bit of FAT entry 1 clear", kFat16,
       [](const std::string& p) { SetFatEntry(p, 1, 0x7FFF); }},
      {"FAT32, clean-shutdown bit of FAT entry 1 clear", kFat32,
       [](const std::string& p) { SetFatEntry(p, 1, 0x07FFFFFF); }},
      {"FAT16, the boot sector's dirty flag", kFat16, [&](const std::string& p) { setByte(p, 0x25, 1); }},
      {"FAT32, the boot sector's dirty flag", kFat32, [&](const std::string& p) { setByte(p, 0x41, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = MakeTempFolder("fat-dirty");
    FatImage image(folder, "dirty.img", c.options);
    image.AddFile("file.bin", BlockContent("dirty", 4096));
    c.mark(image.Path());
    const std::string bytes = HostFileBytes(image.Path());
    {
      auto volume = MountImage("E:", image.Path());
      ASSERT_NE(volume, nullptr);
      const std::string refusal = Refusal("E:");
      EXPECT_NE(refusal.find("marked dirty"), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("run fsck.fat"), std::string::npos) << refusal;
      std::vector<std::pair<std::int64_t, std::int64_t>> extents;
      EXPECT_TRUE(Extents("E:\\file.bin", &extents));
      EXPECT_EQ(RequestMove("E:\\file.bin", 0, 200, 1), kErrorWriteProtect);
    }
    ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
    EXPECT_TRUE(HostFileBytes(image.Path()) == bytes) << "the dirty volume was written";
    // What fsck.fat repairs is written again.
    image.Fsck(true);
    auto volume = MountImage("E:", image.Path());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(Refusal("E:"), "none");
    volume.reset();
    ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
  }
}

TEST_F(FatWriteRefusalTest, AnImageThatCannotBeWrittenIsAnalysedButNeverChanged) {
  // As root, permissions do not stop a write: an immutable file and a read-only loop device do.
  const std::string path = image_->Path();
  if (RunCommand("chattr +i " + ShellQuote(path)) != 0) GTEST_SKIP() << "chattr +i is not supported here";
  struct Mutable {
    std::string path;
    ~Mutable() { RunCommand("chattr -i " + ShellQuote(path)); }
  } restore{path};
  const std::string bytes = HostFileBytes(path);
  std::vector<std::string> sources = {path};
  LoopDevice readOnlyLoop(path, true);
  if (!readOnlyLoop.Path().empty()) sources.push_back(readOnlyLoop.Path());
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    auto volume = MountImage("E:", source);
    ASSERT_NE(volume, nullptr);
    const std::string refusal = Refusal("E:");
    EXPECT_NE(refusal.find("read-only"), std::string::npos) << refusal;
    std::map<std::string, FindData> found;
    WalkAll("E:\\", &found);
    EXPECT_EQ(found.count("E:\\big fragmented.bin"), 1u);
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    EXPECT_TRUE(Extents("E:\\big fragmented.bin", &extents));
    EXPECT_EQ(RequestMove("E:\\README.TXT", 0, FreeTarget(), 1), kErrorWriteProtect);
    EXPECT_EQ(FirstFailure("E:"), std::make_pair(1, refusal));
    volume.reset();
    ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
  }
  EXPECT_TRUE(HostFileBytes(path) == bytes) << "the read-only image was written";
}

TEST_F(FatWriteRefusalTest, TheFirstMoveFailureIsKeptWithItsKindUntilCleared) {
  auto volume = MountImage("E:", image_->Path());
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(Refusal("E:"), "none");  // buffer emptied, nothing refused
  EXPECT_EQ(FirstFailure("E:"), std::make_pair(0, std::string()));
  // A target in use: the layout, not the system.
  EXPECT_EQ(RequestMove("E:\\README.TXT", 0, big_[0] - 2, 1), kErrorAccessDenied);
  EXPECT_EQ(FirstFailure("E:"), std::make_pair(2, std::string("a target cluster is not free")));
  // A later failure of another kind does not replace the first.
  volume->Device().SetFaults({device::WriteFaults::kNever, volume->Device().SectorWrites() + 1});
  EXPECT_EQ(RequestMove("E:\\README.TXT", 0, FreeTarget(), 1), kErrorWriteFault);
  EXPECT_EQ(FirstFailure("E:").first, 2);
  VornelDrive_ClearMoveFailure("E:");
  EXPECT_EQ(FirstFailure("E:"), std::make_pair(0, std::string()));
  // A failed write: the system, with its error text.
  volume->Device().SetFaults({device::WriteFaults::kNever, volume->Device().SectorWrites() + 1});
  EXPECT_EQ(RequestMove("E:\\README.TXT", 0, FreeTarget() + 1, 1), kErrorWriteFault);
  EXPECT_EQ(FirstFailure("E:"), std::make_pair(1, std::string("a write to the volume failed: Input/output error")));
  // A short buffer gets the reason cut, zero-terminated.
  char shortBuffer[8];
  EXPECT_EQ(VornelDrive_FirstMoveFailure("E:", shortBuffer, sizeof shortBuffer), 1);
  EXPECT_STREQ(shortBuffer, "a write");
  // Letters with nothing mounted, and no name at all.
  EXPECT_EQ(VornelDrive_FirstMoveFailure("Q:", shortBuffer, sizeof shortBuffer), 0);
  EXPECT_STREQ(shortBuffer, "");
  EXPECT_EQ(VornelDrive_WriteRefusal(nullptr, nullptr, 0), 0);
  VornelDrive_ClearMoveFailure(nullptr);
}

TEST(MemoryVolumeWriteRefusal, TheMemoryVolumeAnswersLikeARealOne) {
  struct Case {
    const char* name;
    std::function<void(MemoryVolume&)> setup;
    std::int64_t target;
    int kind;
    std::string reason;
    std::string refusal;  // WriteRefusal's text, "none" when moves are allowed
  };
  const Case cases[] = {
      {"a target in use", [](MemoryVolume&) {}, 20, 2, "a target cluster is in use", "none"},
      {"a failed write", [](MemoryVolume& v) { v.FailMovesAfter(0, kErrorWriteFault); }, 100, 1,
       "a write to the volume failed", "none"},
      {"a volume that refuses changes", [](MemoryVolume& v) { v.SetWriteRefusal("the volume is damaged"); }, 100, 1,
       "the volume is damaged", "the volume is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto volume = std::make_shared<MemoryVolume>(1000);
    volume->AddFile("a.bin", {{10, 5}});
    volume->AddFile("b.bin", {{20, 5}});
    c.setup(*volume);
    std::string why;
    ASSERT_TRUE(Drives().Mount("M:", volume, &why)) << why;
    EXPECT_EQ(Refusal("M:"), c.refusal);
    EXPECT_NE(RequestMove("M:\\a.bin", 0, c.target, 1), 0u);
    EXPECT_EQ(FirstFailure("M:"), std::make_pair(c.kind, c.reason));
    VornelDrive_ClearMoveFailure("M:");
    EXPECT_EQ(FirstFailure("M:").first, 0);
    Drives().Unmount("M:");
  }
}

}  // namespace
}  // namespace vornel::testing
