// The command-line program on NTFS images: the drive table mounts them with the NTFS backend, an
// analysis counts what ntfsinfo shows and writes nothing, and a pass defragments the demo volume
// the project's own script makes, with every file's content unchanged as ntfscat reads it.
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/CliFixture.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

using json = nlohmann::json;

TEST_F(CliFixture, AnalyzeReadsAnNtfsImage) {
  RequireNtfsTools();
  NtfsImage image(folder_, "ntfs.img", 8);
  image.MakeFolder("docs");
  image.AddFile("docs/notes.txt", BlockContent("notes", 12000));
  image.AddFile("small.txt", "resident");
  image.AddFile("frag.bin", BlockContent("frag", 8192));
  image.AddFile("other.bin", BlockContent("other", 8192));
  for (int i = 0; i < 3; ++i) {
    image.Grow("frag.bin", 8192);
    image.Grow("other.bin", 8192);
  }
  ASSERT_GE(image.RunsOf("frag.bin").size(), 2u);
  const std::string before = HostFileBytes(image.Path());
  CliResult r;
  const json j = RunJson({"analyze", "--drive", "N:=" + image.Path(), "--history", History(), "N:"}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["volumes"], "N: ");
  EXPECT_EQ(j["filesCounted"], 4);  // files only, as on FAT
  EXPECT_EQ(j["analysis"]["fragmented"], 2);
  EXPECT_EQ(HostFileBytes(image.Path()), before);
}

// The files at the volume's root, as ntfsls lists them (no metadata files).
std::vector<std::string> RootFiles(const std::string& image) {
  std::string listing;
  EXPECT_EQ(RunCommand("ntfsls " + ShellQuote(image) + " 2>/dev/null", &listing), 0);
  std::vector<std::string> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) files.push_back(line);
  return files;
}

TEST_F(CliFixture, DefragmentsTheNtfsDemoVolume) {
  RequireNtfsTools();
  const std::string path = folder_ + "/N.img";
  std::string made;
  // A small form of the demo (12 files, 4 fragmented, no folders: the files counted are the root's)
  // keeps the test fast; the script is the same.
  ASSERT_EQ(RunCommand("bash " + ShellQuote(std::string(VORNEL_SOURCE_DIR) + "/scripts/make-demo-volume.sh") +
                           " --ntfs " + ShellQuote(path) + " 12 0 2>&1",
                       &made),
            0)
      << made;
  NtfsImage image = NtfsImage::Existing(path);
  const std::vector<std::string> files = RootFiles(path);
  ASSERT_EQ(files.size(), 12u);
  std::map<std::string, std::uint64_t> sums;
  int fragmented = 0;
  for (const std::string& file : files) {
    sums[file] = Checksum(image.ReadFile(file));
    fragmented += image.RunsOf(file).size() > 1 ? 1 : 0;
  }
  ASSERT_EQ(fragmented, 4);

  CliResult r;
  const json j = RunJson({"defrag", "--drive", "N:=" + path, "--history", History(), "N:"}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["before"]["fragmentedFiles"], fragmented);
  EXPECT_EQ(j["after"]["fragmentedFiles"], 0);
  EXPECT_GT(j["movedCount"].get<int>(), 0);

  EXPECT_EQ(RootFiles(path), files);
  for (const std::string& file : files) {
    EXPECT_EQ(Checksum(image.ReadFile(file)), sums[file]) << file;
    EXPECT_LE(image.RunsOf(file).size(), 1u) << file;
  }
  EXPECT_EQ(image.OwnershipProblems(files), "");
  std::string check;
  EXPECT_EQ(image.Check(&check), 0) << check;
}

}  // namespace
}  // namespace vornel::testing
