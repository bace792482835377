// Whole passes over compressed and encrypted files on an NTFS image: the fragmented ones end in
// fewer pieces, moved as the clusters they are stored in; ntfscat reads every compressed file as
// before and every encrypted file's clusters hold the same bytes in the same order; ntfsfix -n is
// clean and no cluster is owned twice. A stop at every write of their moves is
// tests/platform/NtfsRawMoveTest.cpp's.
#include <gtest/gtest.h>

#include <map>

#include "platform/ntfs/NtfsVolume.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

constexpr std::size_t kUnitBytes = 16 * 4096;  // a compression unit with 4,096-byte clusters

const std::vector<std::string> kCompressed = {"packed/c1.bin", "packed/c2.bin", "packed/mixed.bin"};
const std::vector<std::string> kEncrypted = {"e1.bin", "e2.bin"};

std::vector<std::string> AllFiles() {
  std::vector<std::string> files = kCompressed;
  files.insert(files.end(), kEncrypted.begin(), kEncrypted.end());
  return files;
}

// Two compressed files of data that does not compress and two encrypted files, each pair grown
// in turns so that each file lies in pieces; and a compressed file with units stored in fewer
// clusters than they hold, which a pass leaves where it is (it does not move sparse files).
std::unique_ptr<NtfsImage> MakeRawFiles(const std::string& folder) {
  auto image = std::make_unique<NtfsImage>(folder, "volume.img", 8);
  image->MakeFolder("packed", true);
  image->AddFileWithLibrary("packed/mixed.bin", std::string(kUnitBytes, 'z') + IncompressibleContent(kUnitBytes, 9));
  image->AddFileWithLibrary("packed/c1.bin", IncompressibleContent(kUnitBytes, 1));
  image->AddFileWithLibrary("packed/c2.bin", IncompressibleContent(kUnitBytes, 2));
  for (const std::string& name : kEncrypted) image->AddFile(name, BlockContent(name, 4096));
  image->AppendWithLibrary("packed/c1.bin", IncompressibleContent(kUnitBytes, 10));
  image->AppendWithLibrary("packed/c2.bin", IncompressibleContent(kUnitBytes, 20));
  for (unsigned i = 0; i < 2; ++i) {
    for (const std::string& name : kEncrypted) image->Grow(name, 4096);
  }
  for (const std::string& name : kEncrypted) image->MarkEncrypted(name);
  return image;
}

// What each file holds: ntfscat's content for compressed files, the stored bytes of encrypted ones.
std::map<std::string, std::uint64_t> Contents(const NtfsImage& image) {
  std::map<std::string, std::uint64_t> sums;
  for (const std::string& file : kCompressed) sums[file] = Checksum(image.ReadFile(file));
  for (const std::string& file : kEncrypted) sums[file] = Checksum(image.StoredBytes(file));
  return sums;
}

// Files whose stored clusters do not lie one after the other (runs without clusters aside).
int FragmentedFiles(const NtfsImage& image) {
  int fragmented = 0;
  for (const std::string& file : AllFiles()) {
    std::int64_t next = -1;
    bool apart = false;
    for (const NtfsRun& run : image.RunsOf(file)) {
      if (run.lcn < 0) continue;
      apart |= next >= 0 && run.lcn != next;
      next = run.lcn + run.length;
    }
    fragmented += apart ? 1 : 0;
  }
  return fragmented;
}

class NtfsRawPassTest : public LibraryOnFatImages<int> {
 protected:
  void SetUp() override {
    LibraryOnFatImages::SetUp();
    RequireNtfsTools();
  }
  static void DepthPass(const std::string& path) {
    ResetEngineForTests();
    std::string why;
    auto volume = ntfs::NtfsVolume::Open(path, &why);
    EXPECT_NE(volume, nullptr) << why;
    PassWithFaults(std::move(volume), "N:", common::ProgramMode::Depth, {});
  }
};

TEST_F(NtfsRawPassTest, ADepthPassMovesCompressedAndEncryptedFilesAsTheirClusters) {
  const auto image = MakeRawFiles(MakeTempFolder("ntfs-raw-pass"));
  const auto contents = Contents(*image);
  const std::vector<NtfsRun> mixed = image->RunsOf("packed/mixed.bin");
  ASSERT_EQ(FragmentedFiles(*image), 4);
  DepthPass(image->Path());
  EXPECT_EQ(Contents(*image), contents);
  EXPECT_EQ(FragmentedFiles(*image), 0);
  EXPECT_EQ(image->RunsOf("packed/mixed.bin"), mixed);
  EXPECT_EQ(image->OwnershipProblems(AllFiles()), "");
  std::string output;
  EXPECT_EQ(image->Check(&output), 0) << output;
}

}  // namespace
}  // namespace vornel::testing
