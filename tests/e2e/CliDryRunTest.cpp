// --dry-run: on copies of the FAT and NTFS demo volumes, the dry run reports exactly the moves the
// real pass then makes, in the same order and with the same counts (files the rules hold back and
// files the volume will not move included), and leaves its image byte for byte as it was and the
// history without a line.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/CliFixture.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// What a pass did, as the JSON report gives it: everything but the clock and the history.
json PassOutcome(const json& report) {
  json outcome;
  for (const char* key : {"before", "after", "classes", "analysis", "movedCount", "movesFailed", "moveFailures",
                          "excluded", "skipped", "moved", "filesCounted", "exitStatus", "stopped", "mode"})
    outcome[key] = report.at(key);
  return outcome;
}

class CliDryRun : public CliFixture {
 protected:
  // Runs the dry run on a copy of `image`, then the real pass on another, with the same options,
  // and compares what they report.
  void ExpectDryRunEqualsThePass(const std::string& image, const std::string& letter,
                                 const std::vector<std::string>& options) {
    const std::string dry = folder_ + "/dry.img", real = folder_ + "/real.img";
    fs::copy_file(image, dry, fs::copy_options::overwrite_existing);
    fs::copy_file(image, real, fs::copy_options::overwrite_existing);
    fs::remove(History());
    const auto run = [&](const std::string& path, bool dryRun, CliResult* r) {
      std::vector<std::string> args = {"defrag", "--drive", letter + "=" + path, "--history", History()};
      args.insert(args.end(), options.begin(), options.end());
      if (dryRun) args.push_back("--dry-run");
      args.push_back(letter);
      return RunJson(args, r);
    };

    CliResult dryRun, realRun;
    const json dryReport = run(dry, true, &dryRun);
    ASSERT_EQ(dryRun.exitCode, 0) << dryRun.err;
    EXPECT_EQ(dryReport["dryRun"], true);
    EXPECT_FALSE(fs::exists(History())) << "a dry run adds no line to the history";
    EXPECT_EQ(HostFileBytes(dry), HostFileBytes(image)) << "the dry run wrote to its image";
    const json realReport = run(real, false, &realRun);
    ASSERT_EQ(realRun.exitCode, 0) << realRun.err;
    EXPECT_EQ(realReport["dryRun"], false);
    EXPECT_GT(realReport["movedCount"].get<int>(), 0) << "a pass that moves nothing would prove nothing";
    EXPECT_EQ(PassOutcome(dryReport), PassOutcome(realReport));
    EXPECT_NE(HostFileBytes(real), HostFileBytes(image));

    // The text and HTML reports say it was a dry run.
    fs::copy_file(image, dry, fs::copy_options::overwrite_existing);
    std::vector<std::string> args = {"defrag",  "--drive",   letter + "=" + dry, "--history",
                                     History(), "--dry-run", "--report",         folder_ + "/dry.html"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(letter);
    const CliResult text = Run(args);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Dry run:                nothing was written"), std::string::npos) << text.out;
    EXPECT_NE(HostFileBytes(folder_ + "/dry.html").find("<th>Dry run</th>"), std::string::npos);
    EXPECT_EQ(HostFileBytes(dry), HostFileBytes(image));
  }
};

TEST_F(CliDryRun, ReportsTheMovesOfThePassOnTheFatDemo) {
  const std::string demo = folder_ + "/C.img";
  std::string made;
  ASSERT_EQ(RunCommand("bash " + ShellQuote(std::string(VORNEL_SOURCE_DIR) + "/scripts/make-demo-volume.sh") + " " +
                           ShellQuote(demo) + " 2>&1",
                       &made),
            0)
      << made;
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  for (const Case& c : {
           Case{"depth", {"--mode", "depth"}},
           Case{"fast", {"--mode", "fast"}},
           // Files the rules hold back are held back alike.
           Case{"rules", {"--mode", "depth", "--exclude", "*1*", "--skip-fragments-over", "8K"}},
       }) {
    SCOPED_TRACE(c.name);
    ExpectDryRunEqualsThePass(demo, "C:", c.options);
  }
}

TEST_F(CliDryRun, ReportsTheMovesOfThePassOnTheNtfsDemo) {
  RequireNtfsTools();
  const std::string demo = folder_ + "/N.img";
  std::string made;
  ASSERT_EQ(RunCommand("bash " + ShellQuote(std::string(VORNEL_SOURCE_DIR) + "/scripts/make-demo-volume.sh") +
                           " --ntfs " + ShellQuote(demo) + " 12 2>&1",
                       &made),
            0)
      << made;
  // A compressed file, whose runs without clusters keep the engine from moving it: the copy
  // leaves it alike.
  NtfsImage image = NtfsImage::Existing(demo);
  image.MakeFolder("packed", true);
  image.AddFileWithLibrary("packed/compressed.bin", BlockContent("compressed", 200000));
  ExpectDryRunEqualsThePass(demo, "N:", {"--mode", "depth"});
}

}  // namespace
}  // namespace vornel::testing
