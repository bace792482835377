// The exFAT reader against what exfat-fuse wrote: every file listed with its name and size, its
// clusters (through the FAT for chained files, from the first cluster for contiguous ones) holding
// exactly the content the mount reads, names found ignoring case with the volume's up-case table,
// for every cluster size tested; and the drive table mounting the image by its boot sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>

#include "engine/volume/IoctlLayouts.h"
#include "platform/DriveTable.h"
#include "platform/ImageVolume.h"
#include "platform/exfat/ExfatVolume.h"
#include "tests/support/ExfatFixture.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

// Fragmented files in a folder and in the root, a contiguous one, an empty one, names of several
// name entries and outside ASCII.
std::map<std::string, std::string> SampleFiles(std::uint32_t clusterBytes) {
  // Sizes are chosen around cluster edges: a.bin needs six clusters with its last one only partly
  // used, b.bin fills exactly four, the long-named file spills 7 bytes into a fourth cluster, and
  // empty.txt owns no cluster at all.
  return {
      {"Dossier/été.txt", "summer"},
      {"Dossier/a.bin", BlockContent("a", 5 * clusterBytes + 100)},
      {"Dossier/b.bin", BlockContent("b", 4 * clusterBytes)},
      {"Naïve façade with a name longer than fifteen units.dat", BlockContent("long", 3 * clusterBytes + 7)},
      {"empty.txt", ""},
  };
}

// The buffer starts zero-filled, so a read that stops short at the end of the image leaves zeros
// in its tail rather than stale data.
std::string ImageBytes(const std::string& image, std::uint64_t offset, std::uint64_t bytes) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string out(bytes, '\0');
  in.read(out.data(), static_cast<std::streamsize>(bytes));
  return out;
}

// A file's content read through the reader's clusters, straight from the image.
std::string ContentThroughReader(const exfat::ExfatVolume& volume, const std::string& image, exfat::NodeId id) {
  std::vector<std::uint32_t> clusters;
  // The marker string cannot equal any sample content, so a chain the reader cannot follow fails
  // the comparison instead of passing as empty.
  if (!volume.Tree().Clusters(id, &clusters)) return "(damaged)";
  std::string content;
  for (const std::uint32_t c : clusters)
    content += ImageBytes(image, volume.Shape().ClusterOffset(c), volume.Shape().clusterBytes);
  // Whole clusters are read, so the slack of the last one is cut off: at 512-byte clusters a.bin
  // is 5*512+100 = 2660 bytes, read as 6 clusters = 3072 and trimmed back to 2660.
  content.resize(volume.Tree().At(id).dataLength);
  return content;
}

// Each case pairs a cluster size with the image size in MiB passed to MakeExfatImage.
struct SizeCase {
  std::uint32_t clusterBytes;
  std::uint32_t sizeMiB;
};
// Lets googletest print a case readably in failure messages instead of as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.clusterBytes << "-byte clusters"; }

class ExfatReaderTest : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override { RequireExfatTools(); }
  // Clears the drive table after each case so no mounted drive is left behind for the next test.
  void TearDown() override { Drives().UnmountAll(); }
};

TEST_P(ExfatReaderTest, ListsEveryFileWithTheClustersThatHoldWhatTheMountReads) {
  const std::string image =
      MakeExfatImage(MakeTempFolder("exfat-read"), "volume.img", GetParam().sizeMiB, GetParam().clusterBytes);
  const auto files = SampleFiles(GetParam().clusterBytes);
  {
    ExfatMount mount(image);
    if (!mount.Ready()) GTEST_SKIP() << "no exFAT FUSE mount here: " << mount.Why();
    ASSERT_TRUE(WriteInTurns(mount.Root(), files, GetParam().clusterBytes));
    // A file written at once is contiguous (NoFatChain); the others alternate.
    std::ofstream(mount.Root() + "/contiguous.bin", std::ios::binary)
        << BlockContent("whole", 3 * GetParam().clusterBytes);
    ASSERT_TRUE(mount.Unmount());
  }
  std::string output;
  // The image is checked before the reader sees it, so a later failure points at the reader and
  // not at what exfat-fuse wrote.
  ASSERT_EQ(FsckExfat(image, &output), 0) << output;

  std::string why;
  const auto volume = exfat::ExfatVolume::Open(image, &why);
  ASSERT_NE(volume, nullptr) << why;
  // An empty refusal means the reader accepts this volume for writing.
  EXPECT_EQ(volume->WriteRefusal(), "");
  EXPECT_EQ(volume->Information().fileSystemName, "exFAT");
  EXPECT_EQ(volume->Information().label, "VORNELEX");
  auto expected = files;
  expected["contiguous.bin"] = BlockContent("whole", 3 * GetParam().clusterBytes);
  bool sawChained = false, sawContiguous = false;
  for (const auto& [path, content] : expected) {
    std::string windowsPath = "X:\\" + path;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    const exfat::NodeId id = volume->Lookup(windowsPath);
    ASSERT_NE(id, exfat::kNoNode) << path;
    const exfat::Node& node = volume->Tree().At(id);
    EXPECT_EQ(node.dataLength, content.size()) << path;
    EXPECT_EQ(ContentThroughReader(*volume, image, id), content) << path;
    // Only files longer than one cluster count: a file that fits in one cluster reads the same
    // either way, so it shows nothing about which path the reader took.
    if (content.size() > GetParam().clusterBytes) (node.noFatChain ? sawContiguous : sawChained) = true;
  }
  // Both paths must be exercised, or the content checks above would cover only one way of finding
  // clusters.
  EXPECT_TRUE(sawChained && sawContiguous) << "the sample holds both kinds of file";

  // FindFirstFile lists the folder as the mount does, with "." and ".." as every backend's
  // folders; sizes as the mount gives them.
  FindData data;
  const FindHandle find = volume->FindFirstFile("X:\\Dossier\\*", &data);
  ASSERT_NE(find, kInvalidFindHandle);
  std::map<std::string, std::uint64_t> listed;
  // The size comes back split in two 32-bit halves, joined here into one 64-bit value.
  do listed[data.name] = (static_cast<std::uint64_t>(data.sizeHigh) << 32) | data.sizeLow;
  while (volume->FindNextFile(find, &data));
  volume->FindClose(find);
  // été.txt holds "summer", hence 6; the other sizes come from the sample so they follow the
  // cluster size of the case.
  EXPECT_EQ(listed, (std::map<std::string, std::uint64_t>{
                        {".", 0},
                        {"..", 0},
                        {"a.bin", files.at("Dossier/a.bin").size()},
                        {"b.bin", files.at("Dossier/b.bin").size()},
                        {"été.txt", 6},
                    }));
}

// Each instance is named by its cluster size, so a failure shows which size broke.
INSTANTIATE_TEST_SUITE_P(ClusterSizes, ExfatReaderTest,
                         ::testing::Values(SizeCase{512, 8}, SizeCase{4096, 16}, SizeCase{32768, 32},
                                           SizeCase{131072, 64}),
                         [](const auto& info) { return std::to_string(info.param.clusterBytes); });

TEST(ExfatNamesTest, NamesAreFoundIgnoringCaseWithTheVolumesUpcaseTable) {
  RequireExfatTools();
  const std::string image = MakeExfatImage(MakeTempFolder("exfat-names"), "names.img", 8, 4096);
  {
    ExfatMount mount(image);
    if (!mount.Ready()) GTEST_SKIP() << "no exFAT FUSE mount here: " << mount.Why();
    ASSERT_TRUE(WriteInTurns(mount.Root(), {{"Dossier/été.txt", "x"}, {"Ωmega.txt", "y"}}, 4096));
    ASSERT_TRUE(mount.Unmount());
  }
  std::string why;
  const auto volume = exfat::ExfatVolume::Open(image, &why);
  ASSERT_NE(volume, nullptr) << why;
  // Upper-case É and a lower-case ω must still match, which needs the volume's up-case table and
  // not ASCII folding.
  for (const char* path : {"X:\\DOSSIER\\ÉTÉ.TXT", "X:\\dossier\\été.txt", "X:\\ωMEGA.TXT"})
    EXPECT_NE(volume->Lookup(path), exfat::kNoNode) << path;
  // Folding changes case only, never accents, so "ete" must not match "été".
  EXPECT_EQ(volume->Lookup("X:\\Dossier\\ete.txt"), exfat::kNoNode);
  EXPECT_TRUE(volume->PathIsDirectory("X:\\DOSSIER"));
}

TEST(ExfatDriveTableTest, TheImageIsMountedAsExfatByItsBootSector) {
  RequireExfatTools();
  const std::string image = MakeExfatImage(MakeTempFolder("exfat-pick"), "pick.img", 8, 4096);
  std::string why;
  // OpenImageVolume chooses the file system from the boot sector alone, so a freshly formatted
  // image with no files is enough.
  const auto volume = OpenImageVolume(image, &why);
  ASSERT_NE(volume, nullptr) << why;
  EXPECT_EQ(volume->Information().fileSystemName, "exFAT");
}

// The volume bitmap and retrieval pointers through the shared replies: a fragmented file's runs
// in order, and every one of its clusters reported in use.
TEST(ExfatControlTest, RetrievalPointersAndTheBitmapAgreeWithTheClusters) {
  RequireExfatTools();
  const std::string image = MakeExfatImage(MakeTempFolder("exfat-control"), "control.img", 8, 4096);
  {
    ExfatMount mount(image);
    if (!mount.Ready()) GTEST_SKIP() << "no exFAT FUSE mount here: " << mount.Why();
    ASSERT_TRUE(WriteInTurns(mount.Root(),
                             {{"a.bin", BlockContent("a", 4 * 4096)}, {"b.bin", BlockContent("b", 4 * 4096)}}, 4096));
    ASSERT_TRUE(mount.Unmount());
  }
  std::string why;
  const auto volume = exfat::ExfatVolume::Open(image, &why);
  ASSERT_NE(volume, nullptr) << why;
  const Handle file = volume->CreateFile("X:\\a.bin", 0, 0, kOpenExisting, 0);
  ASSERT_NE(file, kInvalidHandle);
  // A zeroed input asks for the runs from VCN 0, the file's first cluster.
  StartingVcnInput start{};
  std::vector<std::uint8_t> out(4096);
  std::uint32_t returned = 0;
  ASSERT_TRUE(volume->DeviceIoControl(file, kFsctlGetRetrievalPointers, &start, sizeof start, out.data(),
                                      static_cast<std::uint32_t>(out.size()), &returned));
  RetrievalPointersHeader header;
  std::memcpy(&header, out.data(), sizeof header);
  // WriteInTurns alternates the two files' clusters, so a.bin cannot lie in a single run.
  EXPECT_GE(header.extentCount, 2u) << "written in turns, the file is fragmented";
  std::vector<std::uint32_t> clusters;
  ASSERT_TRUE(volume->Tree().Clusters(volume->Lookup("X:\\a.bin"), &clusters));
  std::int64_t vcn = 0;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < header.extentCount; ++i) {
    RetrievalExtent extent;
    std::memcpy(&extent, out.data() + sizeof header + i * sizeof extent, sizeof extent);
    // Each extent covers the VCNs from the previous nextVcn up to its own, starting at a
    // heap-relative lcn; adding 2 gives the cluster number. For example lcn 10 with nextVcn 2 from
    // VCN 0 must match clusters 12 and 13.
    for (std::int64_t c = vcn; c < extent.nextVcn; ++c) EXPECT_EQ(extent.lcn + (c - vcn) + 2, clusters[at++]);
    vcn = extent.nextVcn;
  }
  // Every cluster of the chain was matched exactly once, with none left over after the last
  // extent.
  EXPECT_EQ(at, clusters.size());
  volume->CloseHandle(file);

  const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
  ASSERT_NE(whole, kInvalidHandle);
  StartingLcnInput lcn{};
  // 64 KiB leaves room for the header plus a bit for every cluster of the 8 MiB image at 4096-byte
  // clusters.
  std::vector<std::uint8_t> bitmap(64 * 1024);
  ASSERT_TRUE(volume->DeviceIoControl(whole, kFsctlGetVolumeBitmap, &lcn, sizeof lcn, bitmap.data(),
                                      static_cast<std::uint32_t>(bitmap.size()), &returned));
  const std::uint8_t* bits = bitmap.data() + sizeof(VolumeBitmapHeader);
  // The bit for cluster c sits at heap index c-2: cluster 12 is bit 10, so byte 1 and bit 2 within
  // it.
  for (const std::uint32_t c : clusters) EXPECT_TRUE((bits[(c - 2) / 8] >> ((c - 2) % 8)) & 1) << c;
  volume->CloseHandle(whole);
}

}  // namespace
}  // namespace vornel::testing
