// The command-line program on an NTFS image: the drive table mounts it with the NTFS backend, and
// an analysis counts what ntfsinfo shows and writes nothing.
#include <string>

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

}  // namespace
}  // namespace vornel::testing
