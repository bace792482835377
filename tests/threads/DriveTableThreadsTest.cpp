// The drive table keeps the last error per thread, as Windows does: a worker's failed call never
// changes what the window thread reads. A volume unmounted while another thread calls it through
// its handles stays whole until every call has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/DriveTable.h"
#include "platform/memory/MemoryVolume.h"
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

// The worker asks a file's information and the next listing entry over and over while the window
// thread unmounts; the table holds the only reference to the volume, so a call reaching it after
// it was released fails under the sanitizers. Every call either answers or finds its handle gone,
// and once gone it stays gone. How the two interleave is left to the scheduler: the outcome checked
// is the same for every interleaving.
TEST(DriveTableUnmount, CallsRacingAnUnmountAnswerOrFindTheirHandleGone) {
  DriveTable table;
  {
    auto volume = std::make_shared<MemoryVolume>(256);
    volume->AddFolder("dir");
    for (int i = 0; i < 8; ++i) volume->AddFile("dir\\f" + std::to_string(i), {{std::uint64_t(10 + 2 * i), 2}});
    ASSERT_TRUE(table.Mount("E:", volume, nullptr));
  }
  const Handle file = OpenEntry(table, "E:\\dir\\f0");
  ASSERT_NE(file, kInvalidHandle);
  FindData first;
  const FindHandle find = table.FindFirstFile("E:\\dir\\*.*", &first);
  ASSERT_NE(find, kInvalidFindHandle);

  std::atomic<bool> calling{false};
  std::uint32_t wrongErrors = 0, answersAfterGone = 0;
  std::thread worker([&] {
    bool fileGone = false, findGone = false;
    while (!fileGone || !findGone) {
      const bool informed = table.GetFileInformationByHandle(file);
      if (!informed && table.LastError() != kErrorInvalidHandle) ++wrongErrors;
      if (informed && fileGone) ++answersAfterGone;
      fileGone = fileGone || !informed;
      FindData entry;
      const bool listed = table.FindNextFile(find, &entry);
      const std::uint32_t error = listed ? kErrorSuccess : table.LastError();
      if (!listed && error != kErrorInvalidHandle && error != kErrorNoMoreFiles) ++wrongErrors;
      if (listed && findGone) ++answersAfterGone;
      findGone = findGone || error == kErrorInvalidHandle;
      calling.store(true);
    }
  });
  while (!calling.load()) std::this_thread::yield();  // the worker is inside its calls
  EXPECT_TRUE(table.Unmount("E:"));
  worker.join();
  EXPECT_EQ(wrongErrors, 0u);
  EXPECT_EQ(answersAfterGone, 0u);
}

}  // namespace
}  // namespace vornel::test
