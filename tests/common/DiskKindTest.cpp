// The disk kind of a volume: the seek-penalty question through a stand-in of the device that
// answers from the documented layout as Windows does (or refuses, as Wine does), and the Linux
// kernel's rotational flag read from a copy of its folder layout.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/DiskKind.h"
#include "common/SeekPenaltyLayout.h"
#include "tests/support/FatFixture.h"

namespace vornel::common {
namespace {

namespace fs = std::filesystem;

// Answers the seek-penalty query in place of a device. An empty incursSeekPenalty means refusing;
// bytesWritten is how much of the descriptor is copied out and reported; descriptorSize is the
// size the descriptor claims for itself.
class DeviceStandIn final : public StorageQueryCalls {
 public:
  std::optional<std::uint8_t> incursSeekPenalty;  // nothing: the device refuses
  std::uint32_t bytesWritten = sizeof(DeviceSeekPenaltyDescriptor);
  std::uint32_t descriptorSize = sizeof(DeviceSeekPenaltyDescriptor);

  // bytesReturned is zeroed first, so every refusal reports no bytes. The query is copied into a
  // typed local before its fields are read. Only a seek-penalty standard query with a large enough
  // answer buffer is answered. bytesWritten must not exceed the descriptor's size.
  bool QueryProperty(const void* query, std::uint32_t querySize, void* answer, std::uint32_t answerSize,
                     std::uint32_t* bytesReturned) override {
    *bytesReturned = 0;
    StoragePropertyQuery asked{};
    if (querySize != sizeof asked || answerSize < sizeof(DeviceSeekPenaltyDescriptor)) return false;
    std::memcpy(&asked, query, sizeof asked);
    if (!incursSeekPenalty || asked.propertyId != kStorageDeviceSeekPenaltyProperty ||
        asked.queryType != kPropertyStandardQuery)
      return false;
    const DeviceSeekPenaltyDescriptor descriptor{sizeof descriptor, descriptorSize, *incursSeekPenalty, {}};
    std::memcpy(answer, &descriptor, bytesWritten);
    *bytesReturned = bytesWritten;
    return true;
  }
};

// The flag sits at byte offset 8. Writing 8 bytes stops short of it, giving Unknown. Writing 9
// bytes with a claimed size of 9 covers it, giving SolidState. A claimed size of 8 leaves it out
// even when 12 bytes are written, giving Unknown.
TEST(DiskKind, SolidStateOnlyWhereTheDeviceSaysItHasNoSeekPenalty) {
  struct Case {
    const char* what;
    std::optional<std::uint8_t> penalty;
    std::uint32_t written;
    std::uint32_t descriptorSize;
    DiskKind expected;
  };
  const Case cases[] = {
      {"no seek penalty", 0, 12, 12, DiskKind::SolidState},
      {"seek penalty", 1, 12, 12, DiskKind::SpinningDisk},
      {"the device refuses (Wine, a volume over several disks)", std::nullopt, 12, 12, DiskKind::Unknown},
      {"the answer stops before the flag", 0, 8, 12, DiskKind::Unknown},
      {"the flag is the last byte written", 0, 9, 9, DiskKind::SolidState},
      {"the descriptor's size leaves the flag out", 0, 12, 8, DiskKind::Unknown},
  };
  for (const Case& c : cases) {
    DeviceStandIn device;
    device.incursSeekPenalty = c.penalty;
    device.bytesWritten = c.written;
    device.descriptorSize = c.descriptorSize;
    // The case's description is added to the failure message, naming which row failed.
    EXPECT_EQ(AskSeekPenalty(device), c.expected) << c.what;
  }
}

// "0" or "1", with or without a trailing newline, maps to a kind. An empty string, another digit,
// a leading space or a word each give Unknown.
TEST(DiskKind, RotationalFlagAndWords) {
  EXPECT_EQ(KindFromRotationalFlag("0\n"), DiskKind::SolidState);
  EXPECT_EQ(KindFromRotationalFlag("1"), DiskKind::SpinningDisk);
  for (const char* text : {"", "2", " 0", "rotational"}) EXPECT_EQ(KindFromRotationalFlag(text), DiskKind::Unknown);
  EXPECT_STREQ(DiskKindWord(DiskKind::SolidState), "SSD");
  EXPECT_STREQ(DiskKindWord(DiskKind::SpinningDisk), "disk");
  EXPECT_STREQ(DiskKindWord(DiskKind::Image), "image");
  EXPECT_STREQ(DiskKindWord(DiskKind::Unknown), "unknown");
}

// Parent folders are created first. Binary mode writes the text byte for byte, with no newline
// translation.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// As the kernel lays it out: /sys/dev/block/M:m links to the device's folder; a partition's folder
// lies inside its disk's and has no queue of its own.
TEST(DiskKind, BlockDeviceAsksItsDisksQueueForAPartition) {
  // Two disks are built: sdb, whose queue says not rotational, with partition sdb1 inside it that
  // has no queue of its own, and sda, whose queue says rotational.
  const fs::path sys = vornel::testing::MakeTempFolder("sysfs");
  const fs::path disk = sys / "devices" / "pci0000:00" / "block" / "sdb";
  WriteFile(disk / "queue" / "rotational", "0\n");
  WriteFile(disk / "sdb1" / "partition", "1\n");
  const fs::path spinning = sys / "devices" / "pci0000:00" / "block" / "sda";
  WriteFile(spinning / "queue" / "rotational", "1\n");
  fs::create_directories(sys / "dev" / "block");
  std::error_code ec;
  fs::create_directory_symlink(disk, sys / "dev" / "block" / "8:16", ec);
  // Folder links are the first step that can fail for lack of permission, so the test is skipped
  // rather than failed there.
  if (ec) GTEST_SKIP() << "this system cannot make folder links: " << ec.message();
  fs::create_directory_symlink(disk / "sdb1", sys / "dev" / "block" / "8:17");
  fs::create_directory_symlink(spinning, sys / "dev" / "block" / "8:0");

  // 8:17 resolves to the partition folder and takes its disk's queue answer. 8:32 has no link
  // under dev/block and so gives Unknown.
  EXPECT_EQ(BlockDeviceKind(8, 16, sys), DiskKind::SolidState);
  EXPECT_EQ(BlockDeviceKind(8, 17, sys), DiskKind::SolidState);
  EXPECT_EQ(BlockDeviceKind(8, 0, sys), DiskKind::SpinningDisk);
  EXPECT_EQ(BlockDeviceKind(8, 32, sys), DiskKind::Unknown);  // no such device
  fs::remove_all(sys);
}

// A plain file of 512 zero bytes, given as a mounted path, counts as a disk image.
TEST(DiskKind, AnImageFileIsAnImage) {
  const fs::path folder = vornel::testing::MakeTempFolder("diskkind");
  WriteFile(folder / "disk.img", std::string(512, '\0'));
  EXPECT_EQ(MountedPathKind((folder / "disk.img").string()), DiskKind::Image);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vornel::common
