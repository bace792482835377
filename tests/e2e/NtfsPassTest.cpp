// Whole passes on NTFS images through the library's exports, as the programs run them: contents
// unchanged by ntfscat, fewer fragmented files, ntfsfix -n clean, no cluster owned twice; and a
// power cut (or a failed write) at every write of a depth pass loses no file.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <ostream>

#include "platform/ntfs/NtfsVolume.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

const std::vector<std::string> kFiles = {"a.bin", "b.bin", "c.bin", "docs/notes.txt", "small.txt", "sparse.bin"};

std::unique_ptr<NtfsImage> MakeFragmentedNtfs(const std::string& folder) {
  auto image = std::make_unique<NtfsImage>(folder, "volume.img", 8);
  image->MakeFolder("docs");
  image->AddFile("docs/notes.txt", BlockContent("notes", 9000));
  image->AddFile("small.txt", "resident");
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) image->AddFile(name, BlockContent(name, 4096));
  // Grown in turns, so each growth lands after the others'.
  for (int i = 0; i < 3; ++i) {
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) image->Grow(name, 4096);
  }
  image->AddFile("sparse.bin", BlockContent("sparse", 8192));
  image->Truncate(image->InodeOf("sparse.bin"), 256 * 1024);
  return image;
}

int FragmentedFiles(const NtfsImage& image) {
  int fragmented = 0;
  for (const std::string& file : kFiles) fragmented += image.RunsOf(file).size() > 1 ? 1 : 0;
  return fragmented;
}

std::map<std::string, std::uint64_t> Sums(const NtfsImage& image) {
  std::map<std::string, std::uint64_t> sums;
  for (const std::string& file : kFiles) sums[file] = Checksum(image.ReadFile(file));
  return sums;
}

struct ModeCase {
  const char* name;
  common::ProgramMode mode;
};
void PrintTo(const ModeCase& mode, std::ostream* out) { *out << mode.name; }

class NtfsPassTest : public LibraryOnFatImages<ModeCase> {
 protected:
  void SetUp() override {
    LibraryOnFatImages::SetUp();
    RequireNtfsTools();
  }
  // One pass on the image at `path` with the faults; returns the block writes it made.
  static std::uint64_t Pass(const std::string& path, common::ProgramMode mode, const fat::WriteFaults& faults = {}) {
    ResetEngineForTests();
    std::string why;
    auto volume = ntfs::NtfsVolume::Open(path, &why);
    EXPECT_NE(volume, nullptr) << why;
    if (!volume) return 0;
    volume->Device().SetFaults(faults);
    EXPECT_TRUE(Drives().Mount("N:", volume, &why)) << why;
    RunProgramPass({"N:\\"}, mode);
    Drives().Unmount("N:");
    const std::uint64_t writes = volume->Device().SectorWrites();
    volume.reset();
    return writes;
  }
};

TEST_P(NtfsPassTest, APassDefragmentsAndChangesNoContent) {
  const auto image = MakeFragmentedNtfs(MakeTempFolder("ntfs-pass"));
  const auto sums = Sums(*image);
  const int before = FragmentedFiles(*image);
  ASSERT_GE(before, 2);
  Pass(image->Path(), GetParam().mode);
  EXPECT_EQ(Sums(*image), sums);
  EXPECT_LT(FragmentedFiles(*image), before);
  EXPECT_EQ(image->OwnershipProblems(kFiles), "");
  std::string output;
  EXPECT_EQ(image->Check(&output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Modes, NtfsPassTest,
                         ::testing::Values(ModeCase{"fast", common::ProgramMode::Fast},
                                           ModeCase{"depth", common::ProgramMode::Depth},
                                           ModeCase{"intelligent", common::ProgramMode::Intelligent}),
                         [](const auto& info) { return std::string(info.param.name); });

class NtfsPowerCutTest : public NtfsPassTest {};

TEST_F(NtfsPowerCutTest, NoFileIsLostWhereverTheDepthPassStops) {
  const std::string folder = MakeTempFolder("ntfs-cut");
  const auto image = MakeFragmentedNtfs(folder);
  const auto sums = Sums(*image);
  const std::string original = HostFileBytes(image->Path());
  const std::uint64_t total = Pass(image->Path(), common::ProgramMode::Depth);
  ASSERT_GT(total, 10u);
  ASSERT_EQ(Sums(*image), sums);

  constexpr std::uint64_t kMost = 300;
  std::vector<std::uint64_t> cuts;
  for (std::uint64_t k = 0; k < std::min(total, kMost); ++k)
    cuts.push_back(total <= kMost ? k + 1 : 1 + k * (total - 1) / (kMost - 1));
  for (const std::uint64_t n : cuts) {
    for (const bool powerCut : {true, false}) {
      const std::string where = std::string(powerCut ? "power cut after " : "failed write ") + std::to_string(n) +
                                " of " + std::to_string(total);
      {
        std::ofstream out(image->Path(), std::ios::binary | std::ios::trunc);
        out << original;
      }
      fat::WriteFaults faults;
      (powerCut ? faults.stopAfter : faults.failAt) = n;
      Pass(image->Path(), common::ProgramMode::Depth, faults);
      std::string why;
      EXPECT_TRUE(ntfs::NtfsVolume::Open(image->Path(), &why)) << where << ": " << why;
      EXPECT_EQ(Sums(*image), sums) << where;
      EXPECT_EQ(image->OwnershipProblems(kFiles), "") << where;
    }
  }
  std::cout << "checked " << cuts.size() * 2 << " stops over " << total << " block writes" << std::endl;
}

}  // namespace
}  // namespace vornel::testing
