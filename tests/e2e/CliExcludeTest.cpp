// --exclude and --exclude-from on FAT and NTFS images: the excluded files are analysed and reported but keep
// every cluster, and count as excluded, not as failed moves; the other files are defragmented.
#include <gtest/gtest.h>

#include "tests/e2e/CliFixture.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

using nlohmann::json;

// The report sits inside the folder that the patterns file excludes, so a folder pattern must also
// cover the files inside it.
constexpr const char* kReport = "Documents/Reports 2024/fragmented report.bin";
constexpr const char* kBig = "big fragmented.bin";
constexpr const char* kKept = "Ünïcödé Ωμέγα/日本語のファイル.dat";  // fragmented, not excluded

TEST_F(CliFixture, ExcludedFilesKeepTheirClustersAndCountAsExcluded) {
  FatImage image = SampleImage();
  const auto contents = image.ChecksumAll();
  const auto reportChain = image.ChainOf(kReport);
  const auto bigChain = image.ChainOf(kBig);
  const int fragmentedBefore = FragmentedFiles(image);
  // Two files are excluded, so at least three must start fragmented for the pass to have one left
  // to join, which is kKept.
  ASSERT_GE(fragmentedBefore, 3);

  // A folder through a file of patterns (with a comment, a blank line and Windows line ends), a
  // file name through the command line.
  const std::string patterns = folder_ + "/exclusions.txt";
  // The pattern's case and backslash differ from the image's "Documents/Reports 2024", so the
  // match must ignore case and accept either slash, and the comment and blank line must match
  // nothing.
  std::ofstream(patterns, std::ios::binary) << "\xEF\xBB\xBF# kept in place\r\n\r\ndocuments\\REPORTS 2024\r\n";
  CliResult r;
  const json j =
      RunJson({"defrag", "--mode", "depth", "--drive", "E:=" + image.Path(), "--history", History(), "--exclude-from",
               patterns, "--exclude", "big*.bin", "--report", folder_ + "/report.html", "E:"},
              &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["before"]["fragmentedFiles"], fragmentedBefore);
  EXPECT_EQ(j["after"]["fragmentedFiles"], 2) << "only the two excluded files stay in pieces";
  // This is a lower bound only, and the moves counted as excluded are never fewer than the
  // excluded files.
  EXPECT_GE(j["excluded"]["files"].get<int>(), 2);
  EXPECT_GE(j["excluded"]["moves"].get<int>(), j["excluded"]["files"].get<int>());
  EXPECT_EQ(j["movesFailed"], 0);
  EXPECT_TRUE(j["moveFailures"].empty());
  for (const json& moved : j["moved"]) {
    const std::string path = moved["path"];
    // Only the file name is searched, so the check holds whatever separator or drive prefix the
    // reported path uses.
    EXPECT_EQ(path.find("fragmented report.bin"), std::string::npos) << path;
    EXPECT_EQ(path.find(kBig), std::string::npos) << path;
  }

  EXPECT_EQ(image.ChainOf(kReport), reportChain);
  EXPECT_EQ(image.ChainOf(kBig), bigChain);
  const auto keptChain = image.ChainOf(kKept);
  // The cluster numbers must rise by one at each step. A chain from 100 to 104 holds 5 clusters,
  // 104 - 100 + 1, and any gap makes the span longer than the size.
  EXPECT_EQ(keptChain.back() - keptChain.front() + 1, keptChain.size()) << "the file not excluded is in one piece";
  EXPECT_EQ(image.ChecksumAll(), contents);
  std::string fsck;
  // The image's own file system check must find nothing wrong after the moves.
  EXPECT_EQ(image.Fsck(false, &fsck), 0) << fsck;
  EXPECT_NE(HostFileBytes(folder_ + "/report.html").find("Excluded files"), std::string::npos);

  // The text report says the same.
  const CliResult text = Run({"defrag", "--mode", "fast", "--drive", "E:=" + image.Path(), "--history", History(),
                              "--exclude", "*.bin", "E:"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Excluded files:"), std::string::npos) << text.out;
  // "*.bin" covers both excluded files again, so the fast pass must also leave the big file's
  // chain as it was before the first run.
  EXPECT_EQ(image.ChainOf(kBig), bigChain);
}

TEST_F(CliFixture, ExcludedFilesKeepTheirRunsOnNtfs) {
  RequireNtfsTools();
  NtfsImage image(folder_, "ntfs.img", 8);
  image.AddFile("keep.bin", BlockContent("keep", 8192));
  image.AddFile("other.bin", BlockContent("other", 8192));
  // Growing the two files in turns interleaves their clusters, so each file ends in several runs.
  for (int i = 0; i < 3; ++i) {
    image.Grow("keep.bin", 8192);
    image.Grow("other.bin", 8192);
  }
  const auto keepRuns = image.RunsOf("keep.bin");
  ASSERT_GE(keepRuns.size(), 2u);
  ASSERT_GE(image.RunsOf("other.bin").size(), 2u);
  const std::uint64_t keepSum = Checksum(image.ReadFile("keep.bin"));
  const std::uint64_t otherSum = Checksum(image.ReadFile("other.bin"));

  CliResult r;
  const json j = RunJson(
      {"defrag", "--drive", "N:=" + image.Path(), "--history", History(), "--exclude", "N:/KEEP.bin", "N:"}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["after"]["fragmentedFiles"], 1);
  EXPECT_EQ(j["excluded"]["files"], 1);
  EXPECT_EQ(j["movesFailed"], 0);
  EXPECT_EQ(image.RunsOf("keep.bin"), keepRuns);
  EXPECT_EQ(image.RunsOf("other.bin").size(), 1u);
  EXPECT_EQ(Checksum(image.ReadFile("keep.bin")), keepSum);
  EXPECT_EQ(Checksum(image.ReadFile("other.bin")), otherSum);
}

}  // namespace
}  // namespace vornel::testing
