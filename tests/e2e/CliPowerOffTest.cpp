// defrag --power-off: the request logind would receive, seen on a private bus with a stand-in
// logind. Each test stops unless DBUS_SYSTEM_BUS_ADDRESS names that bus, which the program inherits:
// no request can reach the machine's own logind.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "tests/e2e/CliFixture.h"
#include "tests/support/PrivateSystemBus.h"

namespace vornel::testing {
namespace {

constexpr const char* kPowerOffCall = "/org/freedesktop/login1 org.freedesktop.login1.Manager.PowerOff false\n";

class CliPowerOff : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    if (IsSkipped()) return;
    bus_.emplace(folder_);
    if (!bus_->IsTheSystemBus()) std::abort();  // never let a request reach a real bus
  }
  void TearDown() override {
    bus_.reset();
    CliFixture::TearDown();
  }
  std::optional<PrivateSystemBus> bus_;
};

TEST_F(CliPowerOff, APassThatEndsAsksLogindToPowerOffAfterItsReport) {
  struct Case {
    bool refuse;
    int exitCode;
    const char* said;
  };
  for (const Case& c : {Case{false, 0, "vornel: the system was asked to power off"},
                        Case{true, 4, "vornel: error: the machine could not be powered off: "}}) {
    SCOPED_TRACE(c.refuse ? "refused" : "accepted");
    bus_.reset();
    bus_.emplace(folder_);
    ASSERT_TRUE(bus_->IsTheSystemBus());
    ASSERT_TRUE(bus_->StartLogind(c.refuse));
    const FatImage image = SampleImage();
    const CliResult r = Run({"defrag", "--power-off", "--drive", "E:=" + image.Path(), "--history", History(), "E:"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(bus_->RecordedCalls(), kPowerOffCall);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Moved files:"), std::string::npos) << "the report is printed all the same:\n" << r.out;
  }
}

TEST_F(CliPowerOff, AStoppedPassLeavesTheMachineOn) {
  ASSERT_TRUE(bus_->StartLogind());
  FatImage image(folder_, "large.img", FatImageOptions{16, 32768, 2, "LARGE"});
  image.MakeFolder("data");
  for (int i = 0; i < 60; ++i) {
    const std::string path = "data/file" + std::to_string(i) + ".bin";
    image.AddFragmentedFile(path, BlockContent(path, image.ClusterBytes() * 40 + 7), 5);
  }
  // Held at a known point: the progress lines come through a stream the test stops reading once
  // moves have begun, so the pass cannot end before the signal.
  CliProcess process(folder_, {"defrag", "--power-off", "--drive", "E:=" + image.Path(), "--history", History(), "E:"},
                     ChildStreams{ChildStream::File, ChildStream::Pipe});
  bool movesBegun = false;
  while (const auto line = process.ReadErrorLine())
    if (line->rfind("Stage ", 0) == 0 && line->find(", moved 0") == std::string::npos &&
        line->find(", moved ") != std::string::npos) {
      movesBegun = true;
      break;
    }
  ASSERT_TRUE(movesBegun) << process.ErrorSoFar();
  process.Signal(SIGINT);
  const CliResult r = process.Wait();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("vornel: the pass was stopped; the machine stays on"), std::string::npos) << r.err;
  EXPECT_EQ(bus_->RecordedCalls(), "");
}

}  // namespace
}  // namespace vornel::testing
