// An output file that is a mounted volume or the program itself is refused before anything is
// mounted: the history is replaced by rename and the report truncated, so either would destroy it.
#include <gtest/gtest.h>

#include "common/ProgramPaths.h"
#include "tests/e2e/CliFixture.h"

namespace vornel::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(CliFixture, OutputNamingAMountedVolumeOrTheProgramIsRefused) {
  FatImage image = SampleImage();
  // The image is reached four ways: its own path, a symbolic link, a hard link, and a link inside
  // a --drives folder that mounts it as F:. The refusal must see through each one.
  const std::string imageLink = folder_ + "/link-to-image";
  fs::create_symlink(image.Path(), imageLink);
  const std::string hardLink = folder_ + "/hard-link-to-image";
  fs::create_hard_link(image.Path(), hardLink);
  const std::string drives = folder_ + "/drives";
  fs::create_directory(drives);
  fs::create_symlink(image.Path(), drives + "/F.img");

  // The image and the program are both read in full, so any write by a refused run shows up.
  const std::string before = HostFileBytes(image.Path());
  const std::string program = VornelProgram();
  const std::string programBefore = HostFileBytes(program);
  const std::string drive = "E:=" + image.Path();
  const std::string report = folder_ + "/report.html";
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // Each case points one output at the volume or at the program, and gives the text its refusal
  // must carry.
  const Case cases[] = {
      {{"defrag", "--drive", drive, "--history", image.Path(), "E:"}, "--history"},
      {{"defrag", "--drive", drive, "--history", History(), "--report", image.Path(), "E:"}, "--report"},
      {{"analyze", "--drive", drive, "--report", image.Path(), "E:"}, "--report"},
      {{"defrag", "--drive", drive, "--history", imageLink, "E:"}, "is the volume mounted at E:"},
      {{"defrag", "--drive", drive, "--history", History(), "--report", imageLink, "E:"},
       "is the volume mounted at E:"},
      {{"defrag", "--drive", drive, "--history", hardLink, "E:"}, "is the volume mounted at E:"},
      {{"defrag", "--drives", drives, "--history", imageLink, "F:"}, "is the volume mounted at F:"},
      {{"defrag", "--drive", drive, "--history", program, "E:"}, "is the program itself"},
      {{"analyze", "--drive", drive, "--report", program, "E:"}, "is the program itself"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& a : c.args) command += a + " ";
    CliResult r;
    const nlohmann::json j = RunJson(c.args, &r);
    EXPECT_EQ(r.exitCode, 2) << command << "\n" << r.err;
    EXPECT_NE(r.err.find("output refused"), std::string::npos) << command << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << command << "\n" << r.err;
    // Even when the run is refused, the --json output is one object, and it carries exit status 2.
    EXPECT_EQ(j["exitStatus"], 2) << command;
    // ASSERT stops at the first case that changes a file, because every later case compares
    // against the same bytes.
    ASSERT_TRUE(HostFileBytes(image.Path()) == before) << command << ": the image changed";
    ASSERT_TRUE(HostFileBytes(program) == programBefore) << command << ": the program changed";
  }
  // The refusals come before any writing, so the fixture's history file is never created.
  EXPECT_FALSE(fs::exists(History()));
  EXPECT_FALSE(fs::exists(report));
  std::string fsck;
  EXPECT_EQ(image.Fsck(false, &fsck), 0) << fsck;
}

// The default history beside the program, linked to a volume the run mounts, is refused the same
// way (the program runs from a portable copy in the test's folder, so the build's own history is not
// used).
TEST_F(CliFixture, HistoryBesideTheProgramNamingAMountedVolumeIsRefused) {
  FatImage image = SampleImage();
  const std::string before = HostFileBytes(image.Path());
  const fs::path programFolder = folder_ + "/program";
  fs::create_directory(programFolder);
  const fs::path built = fs::path(VornelProgram()).parent_path();
  // The copy takes the program, the portable marker and the libVornel.so files, so it runs from
  // its own folder and looks for its history there.
  for (const auto& entry : fs::directory_iterator(built)) {
    const std::string name = entry.path().filename().string();
    if (name == "vornel" || name == common::kPortableMarkerName || name.rfind("libVornel.so", 0) == 0)
      fs::copy(entry.path(), programFolder / name);
  }
  // The default history name beside the copy is a link to the image that the run mounts as E:.
  fs::create_symlink(image.Path(), programFolder / "VLD_INFO.data");

  // No --history is given, so the copy falls back to the history file beside itself.
  CliProcess process(folder_, {"defrag", "--drive", "E:=" + image.Path(), "E:"}, {},
                     (programFolder / "vornel").string());
  const CliResult r = process.Wait();
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("output refused: the history file"), std::string::npos) << r.err;
  EXPECT_TRUE(HostFileBytes(image.Path()) == before) << "the image changed";
  // The link is still a link, because the refusal came before the history could be replaced by
  // rename.
  EXPECT_TRUE(fs::is_symlink(programFolder / "VLD_INFO.data"));
}

}  // namespace
}  // namespace vornel::testing
