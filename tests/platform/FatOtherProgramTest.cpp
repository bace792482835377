// A mounted image changed by another program (mtools): an open of the volume answers from the disk
// as it is then, handles opened before keep working, and a move whose sectors changed since they
// were read is refused with its reason and writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "platform/fatimage/ChainMover.h"
#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

constexpr const char* kChangedFile = "Documents/A rather long file name.text";
constexpr const char* kAddedFile = "Documents/added by another program.bin";

// The other program's change: a file added next to kChangedFile, kChangedFile deleted, or
// kChangedFile written over with more data (mcopy -o).
void Apply(FatImage& image, Change change) {
  switch (change) {
    case Change::Add:
      image.AddFile(kAddedFile, BlockContent("added", 200000));
      break;
    case Change::Delete:
      image.Delete(kChangedFile);
      break;
    case Change::Extend:
      image.AddFile(kChangedFile, BlockContent("extended", 200000));
      break;
  }
}

Handle OpenVolume() { return Drives().CreateFile("\\\\.\\E:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0); }
Handle OpenFile(const std::string& path) {
  return Drives().CreateFile(path, kGenericRead, kFileShareRead, kOpenExisting, 0);
}

// The clusters an open file reports, as mshowfat numbers them; false with *error when refused.
bool ChainThrough(Handle file, std::vector<std::uint32_t>* chain, std::uint32_t* error) {
  std::vector<std::uint8_t> out(16 + 16 * 1024);
  const StartingVcnInput in{0};
  std::uint32_t returned = 0;
  if (!Drives().DeviceIoControl(file, kFsctlGetRetrievalPointers, &in, sizeof in, out.data(),
                                static_cast<std::uint32_t>(out.size()), &returned)) {
    *error = Drives().LastError();
    return false;
  }
  RetrievalPointersHeader header;
  std::memcpy(&header, out.data(), sizeof header);
  chain->clear();
  std::int64_t vcn = header.startingVcn;
  for (std::uint32_t i = 0; i < header.extentCount; ++i) {
    RetrievalExtent extent;
    std::memcpy(&extent, out.data() + 16 + 16 * i, sizeof extent);
    for (std::int64_t k = 0; k < extent.nextVcn - vcn; ++k)
      chain->push_back(static_cast<std::uint32_t>(extent.lcn + k + 2));
    vcn = extent.nextVcn;
  }
  return true;
}

std::uint32_t Move(Handle volume, Handle file, std::int64_t vcn, std::int64_t lcn, std::uint32_t count) {
  MoveFileData request{file, vcn, lcn, count, 0};
  return Drives().DeviceIoControl(volume, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr)
             ? 0
             : Drives().LastError();
}

// The lowest run of `count` free clusters the volume knows of (first data cluster = 0), or -1.
std::int64_t LowestFreeRun(const fat::FatVolume& volume, std::uint32_t count) {
  std::uint32_t run = 0;
  for (std::uint32_t c = 0; c < volume.Shape().clusterCount; ++c) {
    run = volume.Table().Get(c + 2) == 0 ? run + 1 : 0;
    if (run == count) return c + 1 - count;
  }
  return -1;
}

// The sample volume, mounted at E:.
template <class Param>
class MountedSampleTest : public ::testing::TestWithParam<Param> {
 protected:
  void MountSample(const FatImageOptions& options) {
    RequireFatTools();
    image_ = std::make_unique<FatImage>(MakeTempFolder("fat-other"), "volume.img", options);
    FillSampleVolume(*image_);
    volume_ = MountImage("E:", image_->Path());
    ASSERT_NE(volume_, nullptr);
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::unique_ptr<FatImage> image_;
  std::shared_ptr<fat::FatVolume> volume_;
};

class FatOtherProgramTest : public MountedSampleTest<std::tuple<FatImageOptions, ChangeCase>> {
 protected:
  void SetUp() override { MountSample(std::get<0>(GetParam())); }
};

class FatOtherProgramOnceTest : public MountedSampleTest<FatImageOptions> {
 protected:
  void SetUp() override { MountSample(GetParam()); }
};

TEST_P(FatOtherProgramTest, VolumeOpenReadsTheChangeAndHandlesKeepWorking) {
  const Change change = std::get<1>(GetParam()).change;
  const Handle unchanged = OpenFile("E:\\big fragmented.bin");
  const Handle changed = OpenFile("E:\\" + Backslashed(kChangedFile));
  const Handle first = OpenVolume();
  ASSERT_TRUE(unchanged != kInvalidHandle && changed != kInvalidHandle && first != kInvalidHandle);
  EXPECT_EQ(volume_->Rereads(), 0u);  // nothing changed: proven from the disk, not read again

  Apply(*image_, change);
  const Handle second = OpenVolume();
  ASSERT_NE(second, kInvalidHandle);
  EXPECT_EQ(volume_->Rereads(), 1u);

  // The listing is what the other program left.
  std::map<std::string, FindData> found;
  WalkAll("E:\\", &found);
  std::vector<std::string> listed;
  for (const auto& [path, data] : found) listed.push_back(path);
  std::vector<std::string> expected;
  for (const std::string& path : image_->ListAll()) expected.push_back("E:\\" + Backslashed(path));
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  // Handles opened before answer from the new tree; a deleted file's handle says so.
  std::vector<std::uint32_t> chain;
  std::uint32_t error = 0;
  ASSERT_TRUE(ChainThrough(unchanged, &chain, &error)) << error;
  EXPECT_EQ(chain, image_->ChainOf("big fragmented.bin"));
  if (change == Change::Delete) {
    EXPECT_FALSE(ChainThrough(changed, &chain, &error));
    EXPECT_EQ(error, kErrorFileNotFound);
  } else {
    ASSERT_TRUE(ChainThrough(changed, &chain, &error)) << error;
    EXPECT_EQ(chain, image_->ChainOf(kChangedFile));
  }
  // A new open in the folder opened last finds what is there now.
  const std::string next = change == Change::Add ? kAddedFile : kChangedFile;
  const Handle again = OpenFile("E:\\" + Backslashed(next));
  EXPECT_EQ(again != kInvalidHandle, change != Change::Delete);
  if (again != kInvalidHandle) {
    ASSERT_TRUE(ChainThrough(again, &chain, &error)) << error;
    EXPECT_EQ(chain, image_->ChainOf(next));
    Drives().CloseHandle(again);
  }
  for (Handle h : {unchanged, changed, first, second}) Drives().CloseHandle(h);
}

// Handles and the target are taken before the change, as a pass holds them; the move comes after.
// Moving kChangedFile to the lowest free clusters: the file is gone or written over, or the new
// file took those clusters. Nothing is written; the volume is read again; the next move, from
// what is on disk now, succeeds.
TEST_P(FatOtherProgramTest, MoveAfterTheChangeIsRefusedAndWritesNothing) {
  const Change change = std::get<1>(GetParam()).change;
  const Handle volume = OpenVolume();
  const Handle file = OpenFile("E:\\" + Backslashed(kChangedFile));
  ASSERT_TRUE(volume != kInvalidHandle && file != kInvalidHandle);
  const auto length = static_cast<std::uint32_t>(image_->ChainOf(kChangedFile).size());
  const std::int64_t target = LowestFreeRun(*volume_, length);
  ASSERT_GE(target, 0);

  Apply(*image_, change);
  const auto expected = image_->ChecksumAll();
  const std::uint64_t writes = volume_->Device().SectorWrites();
  EXPECT_EQ(Move(volume, file, 0, target, length), kErrorVolumeChanged);
  EXPECT_EQ(volume_->Device().SectorWrites(), writes);
  EXPECT_EQ(volume_->LastMoveFailure().error, kErrorVolumeChanged);
  EXPECT_NE(volume_->LastMoveFailure().reason.find("the volume was changed by another program"), std::string::npos)
      << volume_->LastMoveFailure().reason;
  EXPECT_EQ(volume_->Rereads(), 1u);
  std::string output;
  EXPECT_EQ(image_->Fsck(false, &output), 0) << output;
  EXPECT_EQ(image_->ChecksumAll(), expected);

  // The pass goes on: the next move works from the disk as it is now.
  const std::string other = change == Change::Delete ? "README.TXT" : kChangedFile;
  const auto otherLength = static_cast<std::uint32_t>(image_->ChainOf(other).size());
  const Handle next = OpenFile("E:\\" + Backslashed(other));
  ASSERT_NE(next, kInvalidHandle);
  const std::int64_t free = LowestFreeRun(*volume_, otherLength);
  ASSERT_GE(free, 0);
  EXPECT_EQ(Move(volume, next, 0, free, otherLength), 0u) << volume_->LastMoveFailure().reason;
  // Moves reach the disk in batches; closing the volume commits the open one.
  for (Handle h : {next, file, volume}) Drives().CloseHandle(h);
  EXPECT_EQ(image_->ChainOf(other).front(), static_cast<std::uint32_t>(free + 2));
  volume_.reset();
  Drives().UnmountAll();
  EXPECT_EQ(image_->Fsck(false, &output), 0) << output;
  EXPECT_EQ(image_->ChecksumAll(), expected);
}

// Targets are checked before the volume is opened: a folder and a file another program made
// since the mount are found.
TEST_P(FatOtherProgramOnceTest, TargetsMadeSinceTheMountAreFound) {
  image_->MakeFolder("New folder");
  image_->AddFile("New folder/new file.txt", "made by another program");
  EXPECT_TRUE(Drives().PathIsDirectory("E:\\New folder"));
  EXPECT_TRUE(Drives().PathFileExists("E:\\New folder\\new file.txt"));
  EXPECT_FALSE(Drives().PathFileExists("E:\\New folder\\no such file.txt"));
  EXPECT_EQ(volume_->Rereads(), 1u);
}

// Another program overwrote the boot sector's signature: the volume no longer opens, a move with
// handles taken before is refused with the reason, and nothing is written; once the boot sector
// is back, the volume opens again.
TEST_P(FatOtherProgramOnceTest, NoLongerFatIsRefusedUntilTheBootSectorIsBack) {
  const Handle volume = OpenVolume();
  const Handle file = OpenFile("E:\\README.TXT");
  ASSERT_TRUE(volume != kInvalidHandle && file != kInvalidHandle);
  const std::int64_t target = LowestFreeRun(*volume_, 1);
  auto signature = [&](const char* bytes) {
    std::fstream image(image_->Path(), std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(510);
    image.write(bytes, 2);
  };
  signature("\0\0");
  const std::uint64_t writes = volume_->Device().SectorWrites();
  EXPECT_EQ(OpenVolume(), kInvalidHandle);
  EXPECT_EQ(Drives().LastError(), 1005u);  // ERROR_UNRECOGNIZED_VOLUME
  std::map<std::string, FindData> found;
  WalkAll("E:\\", &found);
  EXPECT_TRUE(found.empty());
  EXPECT_NE(Move(volume, file, 0, target, 1), 0u);
  EXPECT_EQ(volume_->LastMoveFailure().error, 1005u);
  EXPECT_NE(volume_->LastMoveFailure().reason.find("no longer reads as FAT"), std::string::npos);
  EXPECT_EQ(volume_->Device().SectorWrites(), writes);

  signature("\x55\xAA");
  const Handle again = OpenVolume();
  EXPECT_NE(again, kInvalidHandle);
  EXPECT_EQ(Move(again, file, 0, target, 1), 0u) << volume_->LastMoveFailure().reason;
  for (Handle h : {again, file, volume}) Drives().CloseHandle(h);
  volume_.reset();
  Drives().UnmountAll();
  std::string output;
  EXPECT_EQ(image_->Fsck(false, &output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(WidthsAndChanges, FatOtherProgramTest,
                         ::testing::Combine(::testing::Values(kFat16, kFat32), ::testing::ValuesIn(kChanges)),
                         [](const auto& info) {
                           return "Fat" + std::to_string(std::get<0>(info.param).fatBits) +
                                  std::get<1>(info.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(Widths, FatOtherProgramOnceTest, ::testing::Values(kFat16, kFat32),
                         [](const auto& info) { return "Fat" + std::to_string(info.param.fatBits); });

}  // namespace
}  // namespace vornel::testing
