// Whole passes on NTFS images through the library's exports, as the programs run them: contents
// unchanged by ntfscat, fewer fragmented files, ntfsfix -n clean, no cluster owned twice, every
// file (files with an attribute list among them) where the same pass puts it on a memory volume
// built from the image's layout; and a power cut (or a failed write) at every write of a depth
// pass loses no file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>

#include "platform/ntfs/NtfsVolume.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

const std::vector<std::string> kFiles = {"a.bin", "b.bin", "c.bin", "docs/notes.txt", "small.txt", "sparse.bin"};
// Files grown a cluster at a time in turns until each has an attribute list (two files alone part
// after a few turns, each then growing in one run).
const std::vector<std::string> kSpread = {"spread1.bin", "spread2.bin", "spread3.bin"};
constexpr int kSpreadAppends = 200;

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

// Every listed entry's path ("docs\\notes.txt") and runs as the volume reports them, sparse runs
// with kNoClusters.
std::map<std::string, std::vector<Extent>> LayoutOf(const ntfs::NtfsTree& tree) {
  std::map<std::string, std::vector<Extent>> layout;
  std::function<void(ntfs::NodeId, const std::string&)> visit = [&](ntfs::NodeId folder, const std::string& prefix) {
    for (const ntfs::NodeId id : tree.At(folder).children) {
      const ntfs::Node& node = tree.At(id);
      std::vector<Extent>& extents = layout[prefix + node.name];
      for (const ntfs::Run& run : tree.Runs(id))
        extents.push_back(
            {run.lcn < 0 ? kNoClusters : static_cast<std::uint64_t>(run.lcn), static_cast<std::uint64_t>(run.length)});
      if (node.IsDirectory()) visit(id, prefix + node.name + "\\");
    }
  };
  visit(ntfs::kRootNode, "");
  return layout;
}

// A memory volume with the same clusters, folders, files, attributes, sizes and listing order;
// the files this backend never moves refuse their retrieval there too, and the clusters nothing
// listed owns ($MFT, the folder indexes, the other metadata) are in use.
std::shared_ptr<MemoryVolume> MirrorOf(ntfs::NtfsVolume& volume) {
  DiskFreeSpace space{};
  EXPECT_TRUE(volume.GetDiskFreeSpace("N:\\", &space));
  auto mirror = std::make_shared<MemoryVolume>(volume.TotalClusters(), space.bytesPerSector, space.sectorsPerCluster);
  const ntfs::NtfsTree& tree = volume.Tree();
  std::vector<bool> owned(volume.TotalClusters(), false);
  std::function<void(ntfs::NodeId, MemoryVolume::EntryId, const std::string&)> visit =
      [&](ntfs::NodeId folder, MemoryVolume::EntryId into, const std::string& prefix) {
        for (const ntfs::NodeId id : tree.At(folder).children) {
          const ntfs::Node& node = tree.At(id);
          std::vector<Extent> extents;
          for (const ntfs::Run& run : tree.Runs(id)) {
            if (run.lcn < 0) {
              extents.push_back({kNoClusters, static_cast<std::uint64_t>(run.length)});
              continue;
            }
            extents.push_back({static_cast<std::uint64_t>(run.lcn), static_cast<std::uint64_t>(run.length)});
            for (std::int64_t i = 0; i < run.length; ++i) owned[static_cast<std::size_t>(run.lcn + i)] = true;
          }
          if (node.IsDirectory()) {
            visit(id, mirror->AddFolderIn(into, node.name, node.attributes, extents), prefix + node.name + "\\");
            continue;
          }
          mirror->AddFileIn(into, node.name, extents, node.attributes, node.size);
          if (!node.UnmovableWhy().empty()) mirror->FailRetrieval("M:\\" + prefix + node.name, kErrorAccessDenied);
        }
      };
  visit(ntfs::kRootNode, MemoryVolume::kRootFolder, "");
  for (std::uint64_t c = 0; c < volume.TotalClusters(); ++c)
    if (!owned[c] && volume.ClusterInUse(c)) mirror->MarkUsed(c, 1);
  return mirror;
}

class NtfsPassTest : public LibraryOnFatImages<ModeCase> {
 protected:
  void SetUp() override {
    LibraryOnFatImages::SetUp();
    RequireNtfsTools();
  }
  // One pass on the image at `path` with the faults; returns the block writes it made.
  static std::uint64_t Pass(const std::string& path, common::ProgramMode mode, const device::WriteFaults& faults = {}) {
    ResetEngineForTests();
    std::string why;
    auto volume = ntfs::NtfsVolume::Open(path, &why);
    EXPECT_NE(volume, nullptr) << why;
    return PassWithFaults(std::move(volume), "N:", mode, faults);
  }
};

// The pass in `mode` on the image and on a memory volume built from its layout; every listed
// entry must end where the memory volume's pass put it.
void ExpectThePassOfTheMemoryVolume(const NtfsImage& image, common::ProgramMode mode) {
  std::string why;
  auto volume = ntfs::NtfsVolume::Open(image.Path(), &why);
  ASSERT_NE(volume, nullptr) << why;
  auto mirror = MirrorOf(*volume);
  ASSERT_TRUE(Drives().Mount("N:", volume, &why)) << why;
  ASSERT_TRUE(Drives().Mount("M:", mirror, &why)) << why;
  RunProgramPass({"N:\\"}, mode);
  ResetEngineForTests();
  RunProgramPass({"M:\\"}, mode);
  EXPECT_GT(volume->MoveRequests(), 0u);
  EXPECT_EQ(mirror->CheckConsistency(), "");
  Drives().Unmount("N:");
  Drives().Unmount("M:");
  volume.reset();

  // The image as the disk holds it now, read afresh.
  auto after = ntfs::NtfsVolume::Open(image.Path(), &why);
  ASSERT_NE(after, nullptr) << why;
  for (const auto& [path, extents] : LayoutOf(after->Tree())) {
    const auto runs = [](const std::vector<Extent>& list) {
      std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
      for (const Extent& e : list) pairs.emplace_back(e.Lcn, e.Length);
      return pairs;
    };
    EXPECT_EQ(runs(extents), runs(mirror->ExtentsOf("M:\\" + path))) << path;
  }
}

TEST_P(NtfsPassTest, APassDefragmentsChangesNoContentAndMatchesTheMemoryVolume) {
  const auto image = MakeFragmentedNtfs(MakeTempFolder("ntfs-pass"));
  const auto sums = Sums(*image);
  const int before = FragmentedFiles(*image);
  ASSERT_GE(before, 2);
  ExpectThePassOfTheMemoryVolume(*image, GetParam().mode);
  EXPECT_EQ(Sums(*image), sums);
  EXPECT_LT(FragmentedFiles(*image), before);
  EXPECT_EQ(image->OwnershipProblems(kFiles), "");
  std::string output;
  EXPECT_EQ(image->Check(&output), 0) << output;
}

// Files whose runs no longer fit their base record, grown in turns through libntfs-3g until an
// attribute list spreads each one's runs over two MFT records: the pass moves them range by range,
// each range inside one record's piece, and they end where the memory volume's pass puts them.
TEST_P(NtfsPassTest, FilesWithAnAttributeListEndWhereTheMemoryVolumePutsThem) {
  const auto image = MakeFragmentedNtfs(MakeTempFolder("ntfs-pass-attribute-list"));
  for (const std::string& file : kSpread) image->AddFileWithLibrary(file, "");
  image->AppendInTurnsWithLibrary(kSpread, kSpreadAppends, [](std::size_t file, int round) {
    return BlockContent("s" + std::to_string(file) + "r" + std::to_string(round), 4096);
  });
  for (const std::string& file : kSpread)
    ASSERT_GE(image->DataPiecesOf(file).size(), 2u) << file << ": no attribute list";
  std::vector<std::string> files = kFiles;
  files.insert(files.end(), kSpread.begin(), kSpread.end());
  std::map<std::string, std::uint64_t> sums;
  for (const std::string& file : files) sums[file] = Checksum(image->ReadFile(file));
  std::map<std::string, std::vector<NtfsRun>> runs;
  for (const std::string& file : kSpread) runs[file] = image->RunsOf(file);

  ExpectThePassOfTheMemoryVolume(*image, GetParam().mode);
  for (const std::string& file : files) EXPECT_EQ(Checksum(image->ReadFile(file)), sums[file]) << file;
  for (const std::string& file : kSpread) EXPECT_LT(image->RunsOf(file).size(), runs[file].size()) << file;
  EXPECT_EQ(image->OwnershipProblems(files), "");
  std::string output;
  EXPECT_EQ(image->Check(&output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Modes, NtfsPassTest, ::testing::ValuesIn(kPassModes),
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

  const std::vector<std::uint64_t> cuts = SpreadCuts(total, 300);
  for (const std::uint64_t n : cuts) {
    for (const bool powerCut : {true, false}) {
      const std::string where = std::string(powerCut ? "power cut after " : "failed write ") + std::to_string(n) +
                                " of " + std::to_string(total);
      {
        std::ofstream out(image->Path(), std::ios::binary | std::ios::trunc);
        out << original;
      }
      device::WriteFaults faults;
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
