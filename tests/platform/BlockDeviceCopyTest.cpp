// The device's copy is a move's first step: it must count and cut like the write it stands for,
// whether the kernel copies (image files) or the copy goes through memory (block devices, memory).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/BlockDevice.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

using device::BlockDevice;
using device::WriteFaults;

constexpr std::uint32_t kSector = 512;
constexpr std::uint64_t kSectors = 64;

// The byte at i is i * 7 plus its sector number, truncated, so the first byte of sector k is k mod
// 256 (512 * 7 is a multiple of 256) and a sector landing in the wrong place shows up as a
// difference.
std::vector<std::uint8_t> Pattern() {
  std::vector<std::uint8_t> bytes(kSector * kSectors);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / kSector);
  return bytes;
}

// Both file-backed variants use the same image file and differ only in whether the device's kernel
// copy is switched on.
enum class Backing { KernelCopy, ThroughMemory, Memory };

std::string BackingName(const ::testing::TestParamInfo<Backing>& info) {
  switch (info.param) {
    case Backing::KernelCopy:
      return "KernelCopy";
    case Backing::ThroughMemory:
      return "ThroughMemory";
    case Backing::Memory:
      return "Memory";
  }
  return "";
}

class BlockDeviceCopyTest : public ::testing::TestWithParam<Backing> {
 protected:
  // Runs again at the start of each case, so every case gets a new device over the untouched
  // pattern and counts its writes from there.
  void SetUp() override {
    original_ = Pattern();
    if (GetParam() == Backing::Memory) {
      memory_ = original_;
      device_ = BlockDevice::OverMemory(&memory_);
    } else {
      path_ = MakeTempFolder("block-copy") + "/image.bin";
      std::ofstream(path_, std::ios::binary)
          .write(reinterpret_cast<const char*>(original_.data()), static_cast<std::streamsize>(original_.size()));
      std::string why;
      device_ = BlockDevice::OpenPath(path_, &why);
      // An assertion here ends only SetUp, not the test that called it.
      ASSERT_NE(device_, nullptr) << why;
      device_->SetKernelCopy(GetParam() == Backing::KernelCopy);
    }
    // The alignment and whole-sector refusals in the second test are measured against this 512.
    device_->SetSectorSize(kSector);
  }

  // Reads back through the device itself, so the comparison sees what the device holds whichever
  // backing it has.
  std::vector<std::uint8_t> Contents() {
    std::vector<std::uint8_t> bytes(original_.size());
    EXPECT_TRUE(device_->Read(0, bytes.data(), bytes.size()));
    return bytes;
  }

  std::vector<std::uint8_t> original_;
  std::vector<std::uint8_t> memory_;
  std::string path_;
  std::unique_ptr<BlockDevice> device_;
};

TEST_P(BlockDeviceCopyTest, CopiesCountsAndCutsLikeAWriteOfTheSameSectors) {
  struct Case {
    const char* what;
    WriteFaults faults;
    bool succeeds;
    std::uint64_t sectorsCopied;  // of the 8 asked for
  };
  // The first fault field cuts power after that many sectors, the second fails the numbered
  // sector: failing the 5th leaves sectors 1 to 4 copied and Copy returns false.
  const Case cases[] = {
      {"no fault", {}, true, 8},
      {"power cut after 3 sectors", {3, WriteFaults::kNever}, true, 3},  // a cut machine reports nothing
      {"power cut before the copy", {0, WriteFaults::kNever}, true, 0},
      {"5th sector fails", {WriteFaults::kNever, 5}, false, 4},
      {"1st sector fails", {WriteFaults::kNever, 1}, false, 0},
  };
  // Sectors 4 to 11 and 40 to 47 are disjoint and inside the 64, so none of the refusals in the
  // next test applies.
  const std::uint64_t from = 4 * kSector;
  const std::uint64_t to = 40 * kSector;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    device_->SetFaults(c.faults);
    std::vector<std::uint8_t> scratch;
    EXPECT_EQ(device_->Copy(from, to, 8 * kSector, &scratch), c.succeeds);
    // Eight writes are counted whatever the fault, as for a write of the same eight sectors.
    EXPECT_EQ(device_->SectorWrites(), 8u);
    std::vector<std::uint8_t> expected = original_;
    // With a cut after 3 sectors, 1536 bytes from offset 2048 go to offset 20480.
    std::copy_n(original_.begin() + static_cast<std::ptrdiff_t>(from), c.sectorsCopied * kSector,
                expected.begin() + static_cast<std::ptrdiff_t>(to));
    EXPECT_EQ(Contents(), expected);
  }
}

TEST_P(BlockDeviceCopyTest, RefusesOverlapsMisalignmentAndRangesPastTheEnd) {
  struct Case {
    const char* what;
    std::uint64_t from, to, bytes;
  };
  const Case cases[] = {
      {"overlapping forwards", 0, 4 * kSector, 8 * kSector},
      {"overlapping backwards", 4 * kSector, 0, 8 * kSector},
      {"target not on a sector", 0, 40 * kSector + 1, kSector},
      {"length not whole sectors", 0, 40 * kSector, kSector + 3},
      {"source past the end", (kSectors - 1) * kSector, 0, 2 * kSector},
      {"target past the end", 0, (kSectors - 1) * kSector, 2 * kSector},
  };
  std::vector<std::uint8_t> scratch;
  for (const Case& c : cases) {
    EXPECT_FALSE(device_->Copy(c.from, c.to, c.bytes, &scratch)) << c.what;
  }
  EXPECT_EQ(device_->SectorWrites(), 0u);
  EXPECT_EQ(Contents(), original_);
}

INSTANTIATE_TEST_SUITE_P(Backings, BlockDeviceCopyTest,
                         ::testing::Values(Backing::KernelCopy, Backing::ThroughMemory, Backing::Memory), BackingName);

}  // namespace
}  // namespace vornel::testing
