// The drive table keeps the last error per thread, as Windows does: a worker's failed call never
// changes what the window thread reads.
#include <gtest/gtest.h>

#include <thread>

#include "platform/DriveTable.h"
#include "tests/platform/MemoryVolumeRequests.h"

namespace vornel::test {
namespace {

TEST(DriveTableErrors, LastErrorIsKeptPerThread) {
  DriveTable table;
  EXPECT_EQ(OpenEntry(table, "Q:\\x"), kInvalidHandle);
  std::uint32_t other = 0;
  std::thread([&] { other = table.LastError(); }).join();
  EXPECT_EQ(other, kErrorSuccess);
  EXPECT_EQ(table.LastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace vornel::test
