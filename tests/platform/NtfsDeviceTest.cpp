// libntfs-3g reading and writing through the project's block device: the library mounts images
// through it, its writes of any size reach the disk as whole blocks, and they are counted, cut
// and failed like the FAT backend's.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ntfs/NtfsDevice.h"
#include "platform/ntfs/NtfsLibrary.h"
#include "tests/support/FatFixture.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::ntfs {
namespace {

using testing::Checksum;
using testing::HostFileBytes;
using testing::MakeTempFolder;
using testing::NtfsImage;

class NtfsDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RequireNtfsTools();
    image_ = std::make_unique<NtfsImage>(MakeTempFolder("ntfs-device"), "v.img", 4);
    std::string why;
    block_ = device::BlockDevice::OpenPath(image_->Path(), &why);
    ASSERT_TRUE(block_) << why;
    device_ = std::make_unique<NtfsDevice>(*block_, image_->Path());
    ASSERT_NE(device_->Library(), nullptr);
  }

  std::unique_ptr<NtfsImage> image_;
  std::unique_ptr<device::BlockDevice> block_;
  std::unique_ptr<NtfsDevice> device_;
};

TEST_F(NtfsDeviceTest, TheLibraryMountsThroughItAndAReadOnlyMountWritesNothing) {
  const auto before = Checksum(HostFileBytes(image_->Path()));
  ntfs_volume* volume = device_->Mount(NTFS_MNT_RDONLY);
  ASSERT_NE(volume, nullptr) << std::strerror(errno);
  EXPECT_EQ(std::to_string(volume->nr_clusters), image_->InfoValue("Volume Size in Clusters"));
  EXPECT_EQ(volume->cluster_size, 4096u);
  EXPECT_TRUE(device_->Unmount(volume));
  // Mounted again after an unmount: the library took and freed the first device.
  volume = device_->Mount(NTFS_MNT_RDONLY);
  ASSERT_NE(volume, nullptr) << std::strerror(errno);
  EXPECT_TRUE(device_->Unmount(volume));
  EXPECT_EQ(block_->SectorWrites(), 0u);
  EXPECT_EQ(Checksum(HostFileBytes(image_->Path())), before);
}

TEST_F(NtfsDeviceTest, AWriteOfAFewBytesRewritesItsBlockAndKeepsTheRest) {
  const std::string before = HostFileBytes(image_->Path());
  const char bytes[] = "vornel";
  // Across a block boundary: two blocks are read, changed and written.
  const std::int64_t offset = 3 * 4096 - 3;
  ASSERT_EQ(ntfs_pwrite(device_->Library(), offset, 6, bytes), 6);
  EXPECT_EQ(block_->SectorWrites(), 2u);
  std::string expected = before;
  expected.replace(offset, 6, bytes, 6);
  EXPECT_EQ(HostFileBytes(image_->Path()), expected);
}

struct FaultCase {
  const char* name;
  device::WriteFaults faults;
  std::int64_t result;  // what the write returns
  bool changed;         // whether the image changes
};

class NtfsDeviceFaultTest : public NtfsDeviceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(NtfsDeviceFaultTest, ACutWriteIsDroppedAndAFailedOneReportsEio) {
  const std::string before = HostFileBytes(image_->Path());
  block_->SetFaults(GetParam().faults);
  std::string block(4096, 'x');
  errno = 0;
  EXPECT_EQ(ntfs_pwrite(device_->Library(), 8192, 4096, block.data()), GetParam().result);
  if (GetParam().result < 0) {
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_EQ(HostFileBytes(image_->Path()) != before, GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(Faults, NtfsDeviceFaultTest,
                         ::testing::Values(FaultCase{"none", {}, 4096, true},
                                           FaultCase{"cut", {0, device::WriteFaults::kNever}, 4096, false},
                                           FaultCase{"failed", {device::WriteFaults::kNever, 1}, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NtfsDeviceTest, TheLibrarysSyncAfterAWriteIsABarrier) {
  const std::string block(4096, 'y');
  ASSERT_EQ(ntfs_pwrite(device_->Library(), 8192, 4096, block.data()), 4096);
  EXPECT_EQ(ntfs_device_sync(device_->Library()), 0);
  EXPECT_EQ(block_->Barriers(), 1u);
}

}  // namespace
}  // namespace vornel::ntfs
