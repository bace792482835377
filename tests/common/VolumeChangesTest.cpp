// The program side of refused volumes and failed moves: which volumes a pass touches, and when a
// run must not end as done.
#include <gtest/gtest.h>

#include "common/VolumeChanges.h"

namespace vornel::common {
namespace {

TEST(VolumeChanges, VolumesOfTargetsOncePerLetter) {
  EXPECT_EQ(VolumesOfTargets({"E:", "e:\\Games\\", "E:/x.dat", "f:\\a", "relative\\path", "", "1:"}),
            (std::vector<std::string>{"E:", "F:"}));
}

TEST(VolumeChanges, NoMoveForASystemReasonOnlyWhenNothingMovedAndTheSystemRefused) {
  const MoveFailure system{"E:", MoveFailureKind::System, "No space left on device"};
  const MoveFailure layout{"F:", MoveFailureKind::Layout, "the target range is in use"};
  struct Case {
    unsigned done, failed;
    std::vector<MoveFailure> failures;
    bool expected;
  };
  const Case cases[] = {
      {0, 48, {system}, true},  {0, 48, {layout, system}, true},  // one volume's system failure is enough
      {1, 47, {system}, false},                                   // something was moved
      {0, 3, {layout}, false},  // the layout's reason: the volume is as good as it gets
      {0, 0, {}, false},        // nothing to move
      {0, 5, {}, false},        // failures without a recorded reason
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoMoveForASystemReason(c.done, c.failed, c.failures), c.expected)
        << c.done << " done, " << c.failed << " failed, " << c.failures.size() << " reasons";
}

TEST(VolumeChanges, FailureTextNamesVolumeReasonAndKind) {
  EXPECT_EQ(MoveFailureText({"E:", MoveFailureKind::System, "Read-only file system"}),
            "E: the first move failed: Read-only file system (a reason of the system)");
  EXPECT_EQ(MoveFailureText({"F:", MoveFailureKind::Layout, ""}),
            "F: the first move failed: no reason given (a reason of the volume's layout)");
}

}  // namespace
}  // namespace vornel::common
