// A stop signal during a pass over a large image: the pass stops after the move in progress, the
// run ends through its normal end with status 1, and the volume is clean with every file intact.
// SIGHUP (the terminal closed) counts as a stop like Ctrl-C and SIGTERM.
//
// The pass is held at a known point before the signal goes, whatever the machine's speed: the
// progress lines come through a stream the test reads, written at the reports that make them; the
// test reads until a line shows that moves have begun and then stops reading, so the program is
// held a few lines later, long before the pass could end.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "tests/e2e/CliFixture.h"

namespace vornel::testing {
namespace {

// The "moved N" count of a stage's progress line; nothing for other lines.
std::optional<int> MovedInStageLine(const std::string& line) {
  static const std::regex stage(R"(^Stage \d/4 .*, moved (\d+))");
  std::smatch match;
  if (!std::regex_search(line, match, stage)) return std::nullopt;
  return std::stoi(match[1]);
}

TEST_F(CliFixture, InterruptDuringAPassStopsCleanly) {
  FatImage image(folder_, "large.img", FatImageOptions{16, 32768, 2, "LARGE"});
  image.MakeFolder("data");
  const uint32_t cluster = image.ClusterBytes();
  for (int i = 0; i < 60; ++i) {
    const std::string path = "data/file" + std::to_string(i) + ".bin";
    image.AddFragmentedFile(path, BlockContent(path, cluster * 40 + 7), 5);
  }
  const auto contents = image.ChecksumAll();
  const FatImage pristine = image.CopyTo(folder_ + "/pristine.img");

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string name = strsignal(signal);
    const FatImage run = pristine.CopyTo(image.Path());
    std::filesystem::remove(History());
    CliProcess process(
        folder_, {"defrag", "--json", "--mode", "depth", "--drive", "E:=" + run.Path(), "--history", History(), "E:"},
        ChildStreams{ChildStream::File, ChildStream::Pipe});
    bool movesBegun = false;
    while (const auto line = process.ReadErrorLine()) {
      const auto moved = MovedInStageLine(*line);
      if (moved && *moved > 0) {
        movesBegun = true;
        break;
      }
    }
    ASSERT_TRUE(movesBegun) << name << ": no line showed moves:\n" << process.ErrorSoFar();
    // Twice: the second is ignored.
    process.Signal(signal);
    process.Signal(signal);
    const CliResult r = process.Wait();

    ASSERT_EQ(r.signal, 0) << name << ": ended by a signal: " << r.err;
    EXPECT_EQ(r.exitCode, 1) << name << "\n" << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["stopped"], true) << name;
    EXPECT_EQ(j["exitStatus"], 1) << name;
    EXPECT_LT(j["movesFailed"].get<int>() + j["movedCount"].get<int>(), 120) << name << ": the pass ran to its end";
    std::string fsck;
    EXPECT_EQ(run.Fsck(false, &fsck), 0) << name << "\n" << fsck;
    EXPECT_EQ(run.ChecksumAll(), contents) << name;
    // A stopped pass still ends normally: its summary line is in the history.
    EXPECT_EQ(Lines(History()).size(), 1u) << name;
  }
}

}  // namespace
}  // namespace vornel::testing
