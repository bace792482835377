// Ctrl-C during a pass over a large image: the pass stops after the move in progress, the run
// ends through its normal end with status 1, and the volume is clean with every file intact.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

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

  CliProcess process(folder_, {"defrag", "--json", "--mode", "depth", "--drive", "E:=" + image.Path(),
                               "--history", History(), "E:"});
  // Wait for the pass to begin, then interrupt twice: the second is ignored.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (process.ErrorSoFar().find("Stage ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  process.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  process.Signal(SIGINT);
  const CliResult r = process.Wait();

  ASSERT_EQ(r.signal, 0) << "ended by a signal: " << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["stopped"], true);
  EXPECT_EQ(j["exitStatus"], 1);
  EXPECT_LT(j["movesFailed"].get<int>() + j["movedCount"].get<int>(), 120) << "the pass ran to its end";
  std::string fsck;
  EXPECT_EQ(image.Fsck(false, &fsck), 0) << fsck;
  EXPECT_EQ(image.ChecksumAll(), contents);
  // A stopped pass still ends normally: its summary line is in the history.
  EXPECT_EQ(Lines(History()).size(), 1u);
}

}  // namespace
}  // namespace vornel::testing
