// One copy at a time through the system's own lock (a named mutex on Windows, a lock file
// elsewhere): a second lock of the same name is refused while the first holds it, one of another
// name is not, and the name is free again once every holder is gone. (The desktop program's test
// tst_SingleInstance also takes it from another process.)
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/SingleInstanceLock.h"
#include "tests/support/FatFixture.h"

namespace vornel::common {
namespace {

TEST(SingleInstanceLock, ASecondLockOfTheNameIsRefusedUntilTheFirstIsGone) {
  const std::string folder = vornel::testing::MakeTempFolder("instance");
  // Named per run, so that runs of the suite side by side never meet.
  const std::string name = "VornelTest-" + std::filesystem::path(folder).filename().string();
  auto first = std::make_unique<SingleInstanceLock>(name, folder);
  EXPECT_TRUE(first->IsFirst());
  {
    const SingleInstanceLock second(name, folder);
    EXPECT_FALSE(second.IsFirst());
    EXPECT_TRUE(SingleInstanceLock(name + "-other", folder).IsFirst());
  }
  EXPECT_FALSE(SingleInstanceLock(name, folder).IsFirst());  // a refused copy leaves the first's lock alone
  first.reset();
  EXPECT_TRUE(SingleInstanceLock(name, folder).IsFirst());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vornel::common
