// Targets and images the program refuses: status 2, the reason on one line, nothing changed.
#include <gtest/gtest.h>

#include "tests/e2e/CliFixture.h"

namespace vornel::testing {
namespace {

// Every case also gets --history and must end with status 2 and its reason both on the error
// stream and in the JSON error field.
TEST_F(CliFixture, RefusedTargetsAndImagesSayWhy) {
  FatImage image = SampleImage();
  const std::string before = HostFileBytes(image.Path());
  const std::string drive = "E:=" + image.Path();
  {
    // Text with no boot sector, so mounting it fails.
    std::ofstream notFat(folder_ + "/notfat.img");
    notFat << "just text, no boot sector";
  }
  const std::string badDrives = folder_ + "/baddrives";
  std::filesystem::create_directory(badDrives);
  // The same unmountable file under a drives folder as X.img, so --drives also reaches the
  // image-not-mountable refusal.
  std::filesystem::copy_file(folder_ + "/notfat.img", badDrives + "/X.img");

  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"defrag", "--drive", drive, "E:\\nothing-here.txt"}, "not found: E:\\nothing-here.txt does not exist"},
      {{"defrag", "--drive", drive, "Q:"}, "not found: no volume is mounted at Q:"},
      {{"defrag", "--drive", drive, "E:/README.TXT", "e:\\README.TXT"}, "the same file twice"},
      {{"defrag", "--drive", drive, "relative/path"}, "not found: a target starts with a drive letter"},
      {{"analyze", "--drive", "E:=" + folder_ + "/notfat.img", "E:"}, "image not mountable"},
      {{"analyze", "--drive", "E:=" + folder_ + "/missing.img", "E:"}, "image not mountable"},
      {{"analyze", "--drives", badDrives, "X:"}, "image not mountable"},
      {{"analyze", "--drives", folder_ + "/no-such-folder", "E:"}, "not found: the drives folder"},
      {{"defrag", "--drive", drive, "--report", folder_ + "/no/such/dir/r.html", "E:"}, "cannot write the report"},
  };
  for (const Case& c : cases) {
    std::string command;
    // The command text, with trailing spaces, is only for failure messages.
    for (const std::string& a : c.args) command += a + " ";
    CliResult r;
    std::vector<std::string> args = c.args;
    // Added to every case so the final check shows that no refusal wrote a history.
    args.insert(args.end(), {"--history", History()});
    const nlohmann::json j = RunJson(args, &r);
    EXPECT_EQ(r.exitCode, 2) << command << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << command << "\n" << r.err;
    EXPECT_EQ(j["exitStatus"], 2);
    EXPECT_NE(j["error"].get<std::string>().find(c.reason), std::string::npos) << j.dump();
  }
  // The sample image is mentioned in cases that are refused, and its bytes must stay the same.
  EXPECT_EQ(HostFileBytes(image.Path()), before);
  EXPECT_FALSE(std::filesystem::exists(History()));
}

// A folder that covers a file target is accepted, as the library accepts it.
TEST_F(CliFixture, CoveredTargetIsAccepted) {
  FatImage image = SampleImage();
  const CliResult r = Run({"analyze", "--quiet", "--drive", "E:=" + image.Path(), "E:", "E:\\Documents\\"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << "quiet: " << r.err;
}

}  // namespace
}  // namespace vornel::testing
