// Volumes the library lets analyse but not change, and passes whose moves all fail, as a user of
// vornel meets them: a damaged chain is refused for a pass with the reason (analysis still runs),
// and a pass on a full host file system says why no move could be made and does not end as done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>

#include "tests/e2e/CliFixture.h"

namespace vornel::testing {
namespace {

// The layout figures of a FAT12/16 boot sector that the tests below need.
struct FatLayout {
  uint32_t bytesPerSector, reserved, fats, fatSectors, rootEntries, sectorsPerCluster;
  uint64_t FatOffset(uint32_t copy) const { return uint64_t{reserved + copy * fatSectors} * bytesPerSector; }
  uint64_t DataOffset() const { return FatOffset(fats) + uint64_t{rootEntries} * 32; }
  uint64_t ClusterOffset(uint32_t cluster) const {
    return DataOffset() + uint64_t{cluster - 2} * sectorsPerCluster * bytesPerSector;
  }
};

FatLayout LayoutOf(const std::string& bytes) {
  auto u16 = [&](size_t at) { return uint32_t{uint8_t(bytes[at])} | uint32_t{uint8_t(bytes[at + 1])} << 8; };
  return FatLayout{u16(11), u16(14), uint8_t(bytes[16]), u16(22), u16(17), uint8_t(bytes[13])};
}

// FAT16: the entry of `cluster` in every FAT copy set to `value`.
void SetFat16Entry(const std::string& image, uint32_t cluster, uint16_t value) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  std::string head(512, '\0');
  file.read(head.data(), 512);
  const FatLayout layout = LayoutOf(head);
  const char entry[2] = {char(value & 0xff), char(value >> 8)};
  for (uint32_t copy = 0; copy < layout.fats; ++copy) {
    file.seekp(static_cast<std::streamoff>(layout.FatOffset(copy) + cluster * 2));
    file.write(entry, 2);
  }
}

TEST_F(CliFixture, DamagedVolumeIsAnalysedButNotDefragmented) {
  FatImage image = SampleImage();
  // A multi-cluster file whose chain runs through a free entry: fsck.fat -n assumes it ends there.
  std::string damaged;
  for (const std::string& p : image.ListAll())
    if (!p.empty() && p.back() != '/' && image.ChainOf(p).size() >= 3) damaged = p;
  ASSERT_FALSE(damaged.empty());
  SetFat16Entry(image.Path(), image.ChainOf(damaged)[1], 0);
  const std::string before = HostFileBytes(image.Path());

  CliResult r;
  const nlohmann::json refused = RunJson({"defrag", "--drive", "E:=" + image.Path(), "--history", History(), "E:"}, &r);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("volume refused: E: may be analysed but not defragmented"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("fsck.fat"), std::string::npos) << r.err;
  EXPECT_EQ(refused["exitStatus"], 2);
  EXPECT_FALSE(std::filesystem::exists(History()));

  const nlohmann::json analysed = RunJson({"analyze", "--drive", "E:=" + image.Path(), "E:"}, &r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(analysed["filesCounted"].get<int>(), 0);
  EXPECT_TRUE(HostFileBytes(image.Path()) == before) << "the damaged image was written";
}

// Every move of a pass fails for a reason of the system: the image lies on a full file system and
// its free clusters are holes, so no copy finds room. The run says why and exits 3; the volume is
// as it was. (Mounting the small file system needs root; skipped without it.)
TEST_F(CliFixture, PassWhoseEveryMoveFailsSaysWhyAndIsNotDone) {
  const std::string host = folder_ + "/host";
  std::filesystem::create_directory(host);
  if (::geteuid() != 0 || ::mount("vornel-test", host.c_str(), "tmpfs", 0, "size=24m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{host};

  FatImage image(host, "full.img", FatImageOptions{});
  image.MakeFolder("data");
  for (int i = 0; i < 6; ++i) {
    const std::string file = "data/file" + std::to_string(i) + ".bin";
    image.AddFragmentedFile(file, BlockContent(file, image.ClusterBytes() * 12 + 5), 4);
  }
  const auto contents = image.ChecksumAll();
  {
    // Free clusters become holes, then the host file system is filled: a copy has nowhere to go.
    const std::string bytes = HostFileBytes(image.Path());
    const FatLayout layout = LayoutOf(bytes);
    const uint32_t clusterBytes = layout.sectorsPerCluster * layout.bytesPerSector;
    const uint32_t clusters = static_cast<uint32_t>((bytes.size() - layout.DataOffset()) / clusterBytes);
    const int fd = ::open(image.Path().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    for (uint32_t c = 2; c < clusters + 2; ++c) {
      const size_t at = layout.FatOffset(0) + c * 2;
      if (bytes[at] != 0 || bytes[at + 1] != 0) continue;
      ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(layout.ClusterOffset(c)),
                            clusterBytes),
                0);
    }
    ::close(fd);
    std::ofstream filler(host + "/filler", std::ios::binary);
    const std::string block(1 << 16, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }

  CliResult r;
  const nlohmann::json j =
      RunJson({"defrag", "--mode", "depth", "--drive", "E:=" + image.Path(), "--history", History(), "E:"}, &r);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(j["exitStatus"], 3);
  EXPECT_EQ(j["movedCount"], 0);
  EXPECT_GT(j["movesFailed"].get<int>(), 0);
  ASSERT_EQ(j["moveFailures"].size(), 1u) << j.dump();
  EXPECT_EQ(j["moveFailures"][0]["volume"], "E:");
  EXPECT_EQ(j["moveFailures"][0]["kind"], "system");
  EXPECT_NE(j["moveFailures"][0]["reason"].get<std::string>().find("No space left"), std::string::npos) << j.dump();

  const CliResult text = Run({"defrag", "--drive", "E:=" + image.Path(), "--history", History(), "E:"});
  EXPECT_EQ(text.exitCode, 3) << text.err;
  EXPECT_NE(text.out.find("Why moves failed:"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("E: the first move failed:"), std::string::npos) << text.out;

  std::string fsck;
  EXPECT_EQ(image.Fsck(false, &fsck), 0) << fsck;
  EXPECT_EQ(image.ChecksumAll(), contents);
}

}  // namespace
}  // namespace vornel::testing
