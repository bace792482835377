// Started with its output or error stream closed (cron, daemons, `vornel ... >&-`), the program
// must not hand that descriptor number to the image and then write its report or progress into it.
#include <gtest/gtest.h>

#include "tests/e2e/CliFixture.h"

namespace vornel::testing {
namespace {

// Each case closes standard output, standard error or both for analyze or defrag, then checks that
// the image kept its first sector, holds no report or progress text, passes fsck and still has the
// sample's file contents.
TEST_F(CliFixture, ClosedStandardStreamsNeverReachTheImage) {
  struct Case {
    const char* command;
    ChildStream out, err;
  };
  const Case cases[] = {
      {"analyze", ChildStream::Closed, ChildStream::File},   {"analyze", ChildStream::File, ChildStream::Closed},
      {"analyze", ChildStream::Closed, ChildStream::Closed}, {"defrag", ChildStream::Closed, ChildStream::File},
      {"defrag", ChildStream::File, ChildStream::Closed},
  };
  const FatImage sample = SampleImage("sample.img");
  // Checksums are taken once from the sample; every run's copy must match them afterwards.
  const auto contents = sample.ChecksumAll();
  for (const Case& c : cases) {
    const std::string label = std::string(c.command) + (c.out == ChildStream::Closed ? " >&-" : "") +
                              (c.err == ChildStream::Closed ? " 2>&-" : "");
    // A fresh copy for each case, so a write that went astray in one case cannot show up in the
    // next.
    const FatImage image = sample.CopyTo(folder_ + "/run.img");
    const std::string bootSector = HostFileBytes(image.Path()).substr(0, 512);
    CliProcess process(folder_, {c.command, "--drive", "E:=" + image.Path(), "--history", History(), "E:"},
                       ChildStreams{c.out, c.err});
    const CliResult r = process.Wait();
    EXPECT_EQ(r.exitCode, 0) << label << "\n" << r.err;

    const std::string bytes = HostFileBytes(image.Path());
    EXPECT_EQ(bytes.substr(0, 512), bootSector) << label << ": the first sector changed";
    // These strings come from the report and the progress output, so finding them among the
    // image's bytes means a stream was written into it.
    EXPECT_EQ(bytes.find("Volumes:"), std::string::npos) << label << ": the report is inside the image";
    EXPECT_EQ(bytes.find("Analysing"), std::string::npos) << label << ": progress is inside the image";
    std::string fsck;
    // A damaged volume is reported and its checksums are skipped.
    if (image.Fsck(false, &fsck) != 0) {
      ADD_FAILURE() << label << ": the volume is damaged\n" << fsck;
      continue;
    }
    EXPECT_EQ(image.ChecksumAll(), contents) << label;
  }
}

}  // namespace
}  // namespace vornel::testing
