// A stop signal during a pass over a large image: the pass stops after the move in progress, the
// run ends through its normal end with status 1, and the volume is clean with every file intact.
// SIGHUP (the terminal closed) counts as a stop like Ctrl-C and SIGTERM.
//
// The pass is held at a known point before each signal goes, whatever the machine's speed: asked
// to by the environment, the program suspends itself at each report once a move is done; the test
// signals it while it is suspended and then lets it go on, so the first signal is seen at the
// report of the first move and the second at the next report, while the pass is stopping.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/CliFixture.h"

namespace vornel::testing {
namespace {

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
        {}, {}, {"VORNEL_TEST_SUSPEND_AFTER_MOVES=1"});
    ASSERT_TRUE(process.WaitForSuspension()) << name << ": the run ended before its first move";
    process.Signal(signal);
    process.Resume();
    // Held again at the report after the first, with the stop forwarded: the second is ignored.
    ASSERT_TRUE(process.WaitForSuspension()) << name << ": the run ended at its first move";
    process.Signal(signal);
    process.Resume();
    while (process.WaitForSuspension()) process.Resume();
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
