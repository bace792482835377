// --skip-fragments-over on FAT and NTFS images: a file whose fragments are all at least the size
// keeps every cluster and byte and counts as skipped, not as a failed move; a file with a smaller
// fragment is still combined.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/CliFixture.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

using nlohmann::json;

// The clusters of the chain's fragments (runs of clusters that follow each other).
std::vector<std::size_t> FragmentSizes(const std::vector<std::uint32_t>& chain) {
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i == 0 || chain[i] != chain[i - 1] + 1) sizes.push_back(0);
    ++sizes.back();
  }
  return sizes;
}

std::size_t SmallestFragment(const std::vector<std::uint32_t>& chain) {
  const std::vector<std::size_t> sizes = FragmentSizes(chain);
  return sizes.empty() ? 0 : *std::min_element(sizes.begin(), sizes.end());
}

TEST_F(CliFixture, FilesWithOnlyLargeFragmentsAreLeftAsTheyAre) {
  FatImage image(folder_, "skip.img", FatImageOptions{});
  const std::uint32_t cluster = image.ClusterBytes();
  // Holes of four clusters between one-cluster files that stay: the file written next fills
  // them, three fragments of four clusters each (the image allocates first fit).
  for (int i = 0; i < 3; ++i) {
    image.AddFile("hole" + std::to_string(i) + ".tmp", std::string(cluster * 4, 'h'));
    image.AddFile("stay" + std::to_string(i) + ".txt", std::string(cluster, 's'));
  }
  for (int i = 0; i < 3; ++i) image.Delete("hole" + std::to_string(i) + ".tmp");
  image.AddFile("large pieces.bin", BlockContent("large", cluster * 12));
  image.AddFragmentedFile("small pieces.bin", BlockContent("small", cluster * 6), 3);
  const auto largeChain = image.ChainOf("large pieces.bin");
  const std::size_t limitClusters = SmallestFragment(largeChain);
  ASSERT_EQ(FragmentSizes(largeChain), (std::vector<std::size_t>{4, 4, 4}));
  ASSERT_LT(SmallestFragment(image.ChainOf("small pieces.bin")), limitClusters);
  const auto contents = image.ChecksumAll();

  CliResult r;
  const json j = RunJson(
      {"defrag", "--mode", "depth", "--drive", "E:=" + image.Path(), "--history", History(), "--skip-fragments-over",
       std::to_string(limitClusters * cluster), "--report", folder_ + "/report.html", "E:"},
      &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["before"]["fragmentedFiles"], 2);
  EXPECT_EQ(j["after"]["fragmentedFiles"], 1) << "only the file of large fragments stays in pieces";
  EXPECT_EQ(j["skipped"]["files"], 1);
  EXPECT_GE(j["skipped"]["moves"].get<int>(), 1);
  EXPECT_EQ(j["movesFailed"], 0);
  for (const json& moved : j["moved"]) EXPECT_NE(moved["path"], "E:\\large pieces.bin");

  EXPECT_EQ(image.ChainOf("large pieces.bin"), largeChain);
  EXPECT_EQ(FragmentSizes(image.ChainOf("small pieces.bin")).size(), 1u);
  EXPECT_EQ(image.ChecksumAll(), contents);
  std::string fsck;
  EXPECT_EQ(image.Fsck(false, &fsck), 0) << fsck;
  EXPECT_NE(HostFileBytes(folder_ + "/report.html").find("Skipped files"), std::string::npos);

  // One cluster more than its smallest fragment, and the file is combined like the other; the text
  // report names the rule.
  const CliResult text = Run({"defrag", "--mode", "fast", "--drive", "E:=" + image.Path(), "--history", History(),
                              "--skip-fragments-over", std::to_string((limitClusters + 1) * cluster), "E:"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Skipped files:          0 left as they are"), std::string::npos) << text.out;
  EXPECT_EQ(FragmentSizes(image.ChainOf("large pieces.bin")).size(), 1u);
  EXPECT_EQ(image.ChecksumAll(), contents);
}

TEST_F(CliFixture, FilesWithOnlyLargeFragmentsKeepTheirRunsOnNtfs) {
  RequireNtfsTools();
  NtfsImage image(folder_, "ntfs.img", 16);
  // Grown in turns, so each file's runs interleave: large.bin in pieces of 64 KiB, small.bin in 8 KiB.
  image.AddFile("large.bin", BlockContent("large", 65536));
  image.AddFile("small.bin", BlockContent("small", 8192));
  for (int i = 0; i < 3; ++i) {
    image.Grow("large.bin", 65536);
    image.Grow("small.bin", 8192);
  }
  const auto largeRuns = image.RunsOf("large.bin");
  const auto large = Coalesced(largeRuns);
  const auto small = Coalesced(image.RunsOf("small.bin"));
  ASSERT_GE(large.size(), 2u);
  ASSERT_GE(small.size(), 2u);
  for (const auto& [lcn, length] : large) ASSERT_GE(length * 4096, 65536) << lcn;
  const std::uint64_t largeSum = Checksum(image.ReadFile("large.bin"));
  const std::uint64_t smallSum = Checksum(image.ReadFile("small.bin"));

  CliResult r;
  const json j = RunJson(
      {"defrag", "--drive", "N:=" + image.Path(), "--history", History(), "--skip-fragments-over", "64K", "N:"}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["after"]["fragmentedFiles"], 1);
  EXPECT_EQ(j["skipped"]["files"], 1);
  EXPECT_EQ(j["movesFailed"], 0);
  EXPECT_EQ(image.RunsOf("large.bin"), largeRuns);
  EXPECT_EQ(Coalesced(image.RunsOf("small.bin")).size(), 1u);
  EXPECT_EQ(Checksum(image.ReadFile("large.bin")), largeSum);
  EXPECT_EQ(Checksum(image.ReadFile("small.bin")), smallSum);
  std::string check;
  EXPECT_EQ(image.Check(&check), 0) << check;
}

}  // namespace
}  // namespace vornel::testing
